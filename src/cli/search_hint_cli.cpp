#include "cli/search_hint_cli.h"

#include <fmt/format.h>

#include "app/search_advice_texts.h"
#include "common/file_system_kind.h"
#include "search/search_advice.h"

namespace salvage::cli {

namespace {

// A word as the shell takes it back.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789_-./:+=,@") == std::string::npos;
    if (plain) return word;
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The selection options as the user gave them.
std::string selectionWords(const SourceOptions& opts) {
    std::string out;
    if (opts.searchPartitions) out += " --search-partitions " + shellWord(*opts.searchPartitions);
    if (opts.partition) out += fmt::format(" -p {}", *opts.partition);
    if (opts.start) out += fmt::format(" --start {}", *opts.start);
    if (opts.end) out += fmt::format(" --end {}", *opts.end);
    if (opts.volume) out += " --volume " + shellWord(*opts.volume);
    if (opts.volumeScan) out += " --volume-scan " + shellWord(*opts.volumeScan);
    return out;
}

}  // namespace

std::optional<SearchHint> searchHintFor(CliContext& ctx, CliBasicScan& scan, const SourceOptions& opts) {
    if (opts.deep) return std::nullopt;
    auto& state = *scan.state;
    if (const auto deep = search::adviseDeepSearch(ctx.app.reader, state)) {
        SearchHint hint;
        hint.advice = "deep";
        hint.text = app::deepAdviceLine(deep->reason);
        hint.command = fmt::format("salvage-cli deep {}{} --fs {}", shellWord(opts.source), selectionWords(opts),
                                   fileSystemName(state.fileSystemNow()));
        return hint;
    }
    // A volume read through its own device says nothing about its disk.
    if (opts.volume || state.progress.stopRequested.load()) return std::nullopt;
    const fs::ScanTarget target = state.targetNow();
    const auto device = ctx.app.reader.openDevice(target.devicePath);
    if (!device) return std::nullopt;
    const auto space = search::findUncoveredData(*device, scan.source.source.totalSectors,
                                                 {{target.firstSector, target.endSector}});
    if (!space) return std::nullopt;
    SearchHint hint;
    hint.advice = "partitions";
    hint.text = app::uncoveredDataLine(*space);
    hint.command = fmt::format("salvage-cli partitions {}", shellWord(opts.source));
    return hint;
}

nlohmann::ordered_json hintJson(const SearchHint& hint) {
    return {{"advice", hint.advice}, {"text", hint.text}, {"command", hint.command}};
}

std::string hintText(const SearchHint& hint) { return fmt::format("hint: {}\n  {}\n", hint.text, hint.command); }

}  // namespace salvage::cli
