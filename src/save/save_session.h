#pragma once
// The state of one save, shared by the saving worker and whatever shows its
// progress. Counters and flags are atomics that a view polls; the texts of
// the current file and the lists of skipped items and errors sit behind one
// mutex and are read through copies.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "fs/file_data.h"
#include "save/save_ledger.h"

namespace salvage::fs {
class Volume;
}

namespace salvage::save {

// Asked after a file was written whole: true when its content, read from
// `data` on `volume` for `size` bytes, is damaged (a format whose structure
// fails). `name` is the recovered name, its extension included. Called on
// the saving worker.
using DamageCheck =
    std::function<bool(const fs::Volume& volume, const fs::FileData& data, std::uint64_t size, std::string_view name)>;

enum class SaveSource { TreeSelection, ListSelection };

// conflictAnswer values: the last answer of the name-conflict question.
namespace answer {
constexpr int Overwrite = 0, Skip = 1, OverwriteAll = 2, SkipAll = 3, Rename = 4, RenameAll = 5;
}

struct SaveSession {
    // Written by the worker (and by the long-path answer); read by a view
    // only through progressText().
    std::string destinationRoot;
    SaveSource saveSource = SaveSource::TreeSelection;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> skipCurrentFile{false};

    // Answers of the questions; touched by the saving worker only.
    int conflictAnswer = answer::Overwrite;
    std::string conflictPath;
    bool longPathDecided = false;
    bool ignoreLongPaths = false;
    std::string redirectFolder;

    // One file written for opening: no questions, no messages.
    std::atomic<bool> quietMode{false};

    std::atomic<std::uint64_t> filesTotal{0};
    std::atomic<std::uint64_t> foldersTotal{0};
    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> foldersDone{0};
    std::atomic<std::uint64_t> invalidEntries{0};
    std::atomic<bool> rootFilesDone{false};
    std::atomic<bool> finished{false};

    // Files that could not be written whole (write error, failed read).
    std::atomic<std::uint64_t> filesFailed{0};
    // Files written whole: every byte of their size reached the destination.
    std::atomic<std::uint64_t> filesWritten{0};
    // The destination refused more data (full, quota, gone read-only): the
    // save stopped there.
    std::atomic<bool> destinationFull{false};
    // The save ended on an unexpected error (kept in errors()).
    std::atomic<bool> abandoned{false};
    // The bytes of the files the count phase found (NTFS sizes not read yet
    // count as 0), for comparing with the destination's free space.
    std::atomic<std::uint64_t> bytesTotal{0};
    // Deleted files written although clusters they were read from are in use
    // by other data now: their contents are partly or wholly another file's.
    std::atomic<std::uint64_t> filesOverwritten{0};
    // Files whose data runs on past the end of their volume: what lies
    // inside it was written, the rest is not there to be read. Not whole,
    // so not counted in filesWritten.
    std::atomic<std::uint64_t> filesCutAtVolumeEnd{0};
    // One line per file: how each ended. The summaries are made from it.
    SaveLedger ledger;
    // The content check of the files written whole; unset: none is found
    // damaged. Not cleared by reset().
    DamageCheck damageCheck;

    // The current file: bytes written and its size.
    std::atomic<std::uint64_t> currentWritten{0};
    std::atomic<std::uint64_t> currentSize{0};
    std::atomic<std::uint64_t> bytesWritten{0};  // over the whole save

    // Clears flags, answers and counters for a new save (destinationRoot and
    // saveSource stay).
    void reset();

    void setCurrent(const std::string& name, const std::string& path);
    std::string currentName() const;
    std::string currentPath() const;

    // Paths at which this save has created files. Two recovered files of
    // one save that land on the same name (deleted 8.3 names that lost
    // their first letter) must both come back: the later one gets a name of
    // its own instead of the conflict question, which is for files that were
    // in the destination before.
    void noteCreated(const std::string& path);
    bool createdThisSave(const std::string& path) const;
    void forgetCreated();

    // A file whose write failed part way, under the name it was given so
    // that it cannot be taken for a whole one ("" when it was removed).
    void addCut(const std::string& originalPath, const std::string& keptPath);
    struct CutFile {
        std::string originalPath;
        std::string keptPath;
    };
    std::vector<CutFile> cutFiles() const;

    // Ends the save on an unexpected error: the walks stop, and the error
    // is kept for the completion message.
    void abandon(const std::string& detail);

    void addSkipped(const std::string& path);
    void addError(Error error);
    std::vector<std::string> skipped() const;
    std::vector<Error> errors() const;

private:
    mutable std::mutex textMutex_;
    std::string currentName_;
    std::string currentPath_;
    std::vector<std::string> skipped_;
    std::vector<Error> errors_;
    std::vector<CutFile> cut_;
    std::unordered_set<std::string> created_;
};

}  // namespace salvage::save
