#include "app/open_file.h"

#include <charconv>

#include "app/save_scan.h"
#include "common/file_system_kind.h"
#include "save/open_copy.h"
#include "save/save_engine.h"
#include "storage/format_size.h"

namespace salvage::app {

namespace {

std::uint64_t numberIn(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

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
    decision.name = row[results::col::Name];
    decision.size = numberIn(row[results::col::Size]);
    decision.key =
        isFatName(target.fileSystem) ? save::effectiveFirstCluster(row) : numberIn(row[results::col::Sector]);
    decision.displayName = save::displayName(decision.name);
    decision.statusText = "Opening File : " + storage::formatSize(decision.size) + " - " + decision.displayName;
    return decision;
}

save::WriteOutcome writeRowFile(save::SaveSession& session, save::SavePrompts& prompts, const save::SaveVolume& volume,
                                const std::string& targetPath, const results::FileRow& row) {
    const std::string& name = row[results::col::Name];
    const std::uint64_t size = numberIn(row[results::col::Size]);
    if (isFatName(volume.fileSystem))
        return save::writeFatFile(session, prompts, volume, targetPath, name, size, save::effectiveFirstCluster(row),
                                  nullptr, save::EntryState{row.deleted, false});
    return save::writeEntryFile(session, prompts, volume, targetPath, name, size, numberIn(row[results::col::Sector]),
                                nullptr, save::EntryState{.deleted = row.deleted});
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
