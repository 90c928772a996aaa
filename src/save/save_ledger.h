#pragma once
// The ledger of a save: every file the save is asked for ends in exactly one
// line, with its outcome and why. The completion message, the command line's
// summary, its JSON and its exit status are all worked out from it.
//
// Whole files are only counted (a save may write millions); every other
// file keeps its line with its path, so that the files that are not whole
// can be listed.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace salvage::save {

enum class FileOutcome : std::uint8_t {
    Whole,       // every byte of its size written
    Damaged,     // written whole, but the content check found it damaged
    Short,       // written, shorter than its size (kept as far as written)
    Skipped,     // not written by the user's choice (name conflict answered Skip)
    NotWritten,  // no file was made for it
    Duplicate,   // a second finding of a file written from its own record
};
inline constexpr std::size_t kFileOutcomes = 6;
static_assert(static_cast<std::size_t>(FileOutcome::Duplicate) + 1 == kFileOutcomes);

enum class OutcomeReason : std::uint8_t {
    None,                 // whole
    ContentDamaged,       // damaged
    UnreadableSectors,    // short: a sector of its data could not be read
    DestinationFull,      // short or not written: the destination takes no more data
    OutsideVolume,        // short: its data runs on past the end of the volume (or the source)
    DataEnds,             // short: its allocation (chain, run list, extent) ends before its size
    WriteError,           // short or not written: another write error
    Stopped,              // short: Stop ended it while it was being written
    SkippedWhileWriting,  // short: the Skip button ended it
    AlreadyExisted,       // skipped: a file of its name was there
    CannotCreate,         // not written: the file could not be created
    PathTooLong,          // not written: its destination path is too long
    NothingToWrite,       // not written: its record gives no data (unreadable, content that does not fit)
    UnreadableRecord,     // not written: its entry record cannot be read
    NoName,               // not written: no name was found for it
    NoFileSystem,         // not written: the file system it belongs to cannot be opened
    OutOfMemory,          // not written: no transfer buffer
    SaveStopped,          // not written: the save stopped before it was written
    FolderNotMade,        // not written: its folder could not be made (or its long path was ignored)
    NotReached,           // not written: counted, but the save ended without reaching it
    FoundTwice,           // duplicate
};
inline constexpr std::size_t kOutcomeReasons = 21;
static_assert(static_cast<std::size_t>(OutcomeReason::FoundTwice) + 1 == kOutcomeReasons);

// "unreadable sectors", "already existed", ...: the words the summaries use.
std::string_view reasonText(OutcomeReason reason);
// "whole", "damaged", "short", "skipped", "not written", "duplicate".
std::string_view outcomeText(FileOutcome outcome);

struct LedgerLine {
    FileOutcome outcome = FileOutcome::NotWritten;
    OutcomeReason reason = OutcomeReason::None;
    // Where the file is in the destination (a cut file: the name it is kept
    // under), or where it would have been.
    std::string path;
    std::string detail;  // the system's words for a failure ("No space left on device")
    std::uint64_t written = 0;
    std::uint64_t size = 0;
};

// The counts per outcome and reason.
class LedgerCounts {
public:
    std::uint64_t of(FileOutcome outcome) const;
    std::uint64_t of(FileOutcome outcome, OutcomeReason reason) const;
    // Every file counted.
    std::uint64_t total() const;
    void add(FileOutcome outcome, OutcomeReason reason, std::uint64_t count = 1);

private:
    std::array<std::array<std::uint64_t, kOutcomeReasons>, kFileOutcomes> counts_{};
};

class SaveLedger {
public:
    void record(LedgerLine line);
    // `count` files that end alike without a line each (the files of a
    // folder that could not be made).
    void recordCount(FileOutcome outcome, OutcomeReason reason, std::uint64_t count);
    void clear();
    LedgerCounts counts() const;
    // The lines of every file that is not whole and of every second finding
    // of a file (a duplicate: written from its other finding, counted as an
    // invalid entry), in the order they ended.
    std::vector<LedgerLine> lines() const;

private:
    mutable std::mutex mutex_;
    LedgerCounts counts_;
    std::vector<LedgerLine> lines_;
};

}  // namespace salvage::save
