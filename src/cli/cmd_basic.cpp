// basic SOURCE [selection] [--fs NAME] [--json] [--depth N]: Basic Search;
// prints the results tree and the completion text.

#include <fmt/format.h>

#include <iostream>

#include "app/messages.h"
#include "app/unreadable_report.h"
#include "cli/basic_scan_cli.h"
#include "cli/scan_log_cli.h"
#include "search/basic/folder_contents.h"

namespace salvage::cli {
namespace {

struct BasicOptions {
    SourceOptions source;
    bool json = false;
    int depth = -1;
    std::string log;  // --log FILE: write a scanning log after the scan
};

void runBasic(CliContext& ctx, const BasicOptions& opts) {
    CliBasicScan scan = runBasicScanCli(ctx, opts.source);
    if (!opts.log.empty()) saveBasicScanLog(ctx, scan, opts.log);
    auto& state = *scan.state;
    const auto& tree = state.records.tree;

    // The desktop program lists "Root" first; its files decide whether the
    // scan found anything when the tree holds no folder.
    std::uint64_t rootFiles = 0;
    if (tree.firstItem() != results::kNoItem)
        rootFiles = search::listFolderContents(ctx.app.reader, state, tree.firstItem()).listedFiles;
    const bool found = !search::resultsEmpty(state, rootFiles);
    const std::string completion =
        app::completionText(app::SearchKind::Basic, found, state.progress.stopRequested.load());

    if (opts.json) {
        nlohmann::ordered_json j;
        j["target"] = scanTargetJson(state.target);
        auto params = partitionParamsJson(state.target.targetParams);
        params["fileSystem"] = fileSystemName(state.target.fileSystem);
        j["targetParams"] = params;
        j["completion"] = completion;
        j["folderEntryCount"] = state.folderEntryCount();
        j["fileEntryCount"] = state.fileEntryCount();
        if (const auto device = ctx.app.reader.sharedDevice()) {
            const std::string unreadable = app::unreadableText(device->unreadable());
            if (!unreadable.empty()) j["unreadable"] = unreadable;
        }
        j["tree"] = tree.empty() ? nlohmann::ordered_json{{"text", "Root"}, {"children", nlohmann::ordered_json::array()}}
                                 : treeJson(tree, tree.firstItem(), opts.depth);
        std::cout << j.dump(2) << '\n';
        return;
    }
    if (!tree.empty()) std::cout << treeText(tree, tree.firstItem(), opts.depth);
    std::cout << fmt::format("\n{} volume at sectors {} to {}: {} folder entries, {} file entries\n",
                             fileSystemName(state.target.fileSystem), state.target.firstSector, state.target.endSector,
                             state.folderEntryCount(), state.fileEntryCount());
    std::cout << completion << '\n';
    if (const auto device = ctx.app.reader.sharedDevice()) {
        const std::string unreadable = app::unreadableText(device->unreadable());
        if (!unreadable.empty()) std::cout << unreadable << '\n';
    }
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<BasicOptions>();
    auto* cmd = app.add_subcommand("basic", "Basic Search: list live, deleted and lost folders of a volume");
    addSourceOptions(cmd, opts->source, true);
    cmd->add_flag("--json", opts->json, "print JSON");
    cmd->add_option("--depth", opts->depth, "print the tree this many levels deep");
    cmd->add_option("--log", opts->log, "write a scanning log of the results to FILE");
    cmd->callback([&ctx, opts] { runBasic(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
