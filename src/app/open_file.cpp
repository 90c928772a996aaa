#include "app/open_file.h"

#include <fmt/format.h>

#include <functional>

#include "app/save_scan.h"
#include "common/file_system_kind.h"
#include "fs/driver.h"
#include "save/open_copy.h"
#include "save/save_engine.h"
#include "storage/format_size.h"

namespace salvage::app {

namespace {

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool isOpenableFileRow(const results::FileRow& row) {
    const std::string& type = row[results::col::Type];
    return endsWith(type, "FILE") || endsWith(type, "File") || endsWith(type, "file");
}

OpenDecision decideOpen(const results::ResultsTree& tree, const results::FileRow& row, const fs::ScanTarget& target) {
    OpenDecision decision;
    if (!isOpenableFileRow(row)) {
        decision.kind = OpenDecision::Kind::SelectFolder;
        decision.folder = folderItemOfRow(tree, row);
        return decision;
    }
    if (target.targetParams.SPC == 0) return decision;
    decision.kind = OpenDecision::Kind::Open;
    decision.name = row.entry.name;
    decision.size = row.entry.size;
    // A file read from a folder's directory on the disk (FAT) is known by its
    // first cluster, an entry record by the sector of its record.
    decision.location = fs::listsFoldersFromDisk(target.fileSystem) ? row.entry.firstCluster : row.entry.sector;
    decision.key =
        std::hash<std::string>{}(fmt::format("{}|{}|{}|{}|{}|{}", target.devicePath, target.targetParams.Cluster0Start,
                                             row.entry.cluster0Start, decision.location, decision.size, decision.name));
    decision.displayName = save::displayName(decision.name);
    decision.statusText = "Opening File : " + storage::formatSize(decision.size) + " - " + decision.displayName;
    return decision;
}

save::WriteOutcome writeRowFile(save::SaveSession& session, save::SavePrompts& prompts, const save::SaveVolume& volume,
                                const std::string& targetPath, const results::FileRow& row) {
    if (!volume) return save::WriteOutcome::NotWritten;
    // The copy for opening keeps the time of writing.
    return save::writeEntryFile(session, prompts, *volume, targetPath, row.entry, nullptr, save::RecordedTime::Ignore);
}

std::string shellFailureText(platform::ShellOpenOutcome outcome, const std::string& shownName, bool folder) {
    using platform::ShellOpenOutcome;
    const std::string quoted = "\"" + shownName + "\"";
    switch (outcome) {
        case ShellOpenOutcome::Opened:
            return {};
        case ShellOpenOutcome::Missing:
            return "Does not exist.";
        case ShellOpenOutcome::NoOpener:
            return (folder ? "The folder " : "") + quoted +
                   " cannot be opened: the desktop's opener (xdg-open) is not installed. Install xdg-utils, or "
                   "open it from your file manager.";
        case ShellOpenOutcome::NoProgram:
            return folder ? "The folder " + quoted +
                                " cannot be opened: no file manager is set up on this computer. Open it from a "
                                "terminal or install a file manager."
                          : "No program on this computer can open " + quoted + ".";
    }
    return {};
}

}  // namespace salvage::app
