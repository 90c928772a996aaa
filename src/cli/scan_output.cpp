#include "cli/scan_output.h"

#include <fmt/format.h>

#include <iostream>

#include "app/unreadable_report.h"
#include "search/basic/folder_contents.h"

namespace salvage::cli {

void printScanResults(CliContext& ctx, CliBasicScan& scan, const ScanOutput& output) {
    auto& state = *scan.state;
    const auto& tree = state.records.tree;

    // The desktop program lists "Root" first; its files decide whether the
    // scan found anything when the tree holds no folder.
    std::uint64_t rootFiles = 0;
    if (tree.firstItem() != results::kNoItem)
        rootFiles = search::listFolderContents(ctx.app.reader, state, tree.firstItem()).listedFiles;
    const bool found = !search::resultsEmpty(state, rootFiles);
    const std::string completion = app::completionText(output.kind, found, state.progress.stopRequested.load(), stopPointOf(state));
    const std::string unreadable = [&ctx] {
        const auto device = ctx.app.reader.sharedDevice();
        return device ? app::unreadableText(device->unreadable()) : std::string();
    }();

    if (output.json) {
        nlohmann::ordered_json j;
        j["target"] = scanTargetJson(state.target);
        auto params = partitionParamsJson(state.target.targetParams);
        params["fileSystem"] = fileSystemName(state.target.fileSystem);
        j["targetParams"] = params;
        j["completion"] = completion;
        if (const auto at = stopPointOf(state)) {
            j["stopped"] = true;
            j["stoppedAtSector"] = at->sector;
            j["stoppedRangeEnd"] = at->endSector;
        }
        j["folderEntryCount"] = state.folderEntryCount();
        j["fileEntryCount"] = state.fileEntryCount();
        if (!unreadable.empty()) j["unreadable"] = unreadable;
        if (output.extraJson.is_object())
            for (const auto& [key, value] : output.extraJson.items()) j[key] = value;
        j["tree"] = tree.empty()
                        ? nlohmann::ordered_json{{"text", "Root"}, {"children", nlohmann::ordered_json::array()}}
                        : treeJson(tree, tree.firstItem(), output.depth);
        std::cout << j.dump(2) << '\n';
        return;
    }
    if (!tree.empty()) std::cout << treeText(tree, tree.firstItem(), output.depth);
    std::cout << fmt::format("\n{} volume at sectors {} to {}: {} folder entries, {} file entries\n",
                             fileSystemName(state.target.fileSystem), state.target.firstSector, state.target.endSector,
                             state.folderEntryCount(), state.fileEntryCount());
    std::cout << output.extraText;
    std::cout << completion << '\n';
    if (!unreadable.empty()) std::cout << unreadable << '\n';
}

}  // namespace salvage::cli
