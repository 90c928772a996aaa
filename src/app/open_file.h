#pragma once
// Opening one recovered file from the file list: what a double click or
// "Open" on a row does, and the writing of the row's file into its temporary
// copy with the writer of the scan's file system.

#include <cstdint>
#include <string>

#include "common/file_row.h"
#include "common/partition_params.h"
#include "platform/open_in_shell.h"
#include "results/results_tree.h"
#include "save/file_writers.h"

namespace salvage::app {

struct OpenDecision {
    enum class Kind {
        SelectFolder,  // a folder row: the tree selects its item
        Nothing,       // the partition parameters are unknown
        Open,          // write the file's copy and open it
    };
    Kind kind = Kind::Nothing;
    results::TreeItem folder = results::kNoItem;
    std::string name;
    std::uint64_t size = 0;
    // Where the file's data lies: first cluster (FAT, exFAT) or the sector
    // of its MFT record (NTFS).
    std::uint64_t location = 0;
    // The key of the open cache: the location on its volume (the device,
    // the volume's and, in a Deep Search, the file system's cluster 0),
    // with the name and size, so that a file at the same cluster of another
    // volume or disk is never taken for this one.
    std::uint64_t key = 0;
    std::string displayName;
    // "Opening File : " + size text + " - " + display name.
    std::string statusText;
};

// A row is a file when its type text ends in "FILE", "File" or "file";
// every other row is a folder.
bool isOpenableFileRow(const results::FileRow& row);

OpenDecision decideOpen(const results::ResultsTree& tree, const results::FileRow& row, const fs::ScanTarget& target);

// Writes the row's file to `targetPath`, its data where the volume says it
// lies; the session is expected in quiet mode.
save::WriteOutcome writeRowFile(save::SaveSession& session, save::SavePrompts& prompts, const save::SaveVolume& volume,
                                const std::string& targetPath, const results::FileRow& row);

// The one line shown when the shell did not open `shownName` (a recovered
// file's name, or a folder's path); empty when it opened. "Does not exist."
// for a vanished path.
std::string shellFailureText(platform::ShellOpenOutcome outcome, const std::string& shownName, bool folder);

// The offer made when no program opens a recovered file: its two buttons.
inline constexpr const char* kOpenContainingFolder = "Open Containing Folder";
inline constexpr const char* kOfferCancel = "Cancel";

}  // namespace salvage::app
