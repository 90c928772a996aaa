/*
 * Reads and writes the mapfile text. parseMapfile goes line by line: the first line that is
 * neither blank nor a comment is the status line, and those after it are blocks, each checked
 * against the end of the one before. The first faulty line ends the parse with its number and no
 * map. formatMapfile writes the same layout back, so position, phase, pass and blocks survive a
 * round trip, while the header comments are skipped on reading.
 */
#include "imaging/mapfile_format.h"

#include <fmt/format.h>

#include <cctype>
#include <vector>

namespace salvage::imaging {

namespace {

bool isBlockStatus(char c) { return c == '?' || c == '*' || c == '/' || c == '-' || c == '+'; }
bool isPhase(char c) { return isBlockStatus(c) || c == 'F' || c == 'G'; }

// Fields of one line split at blanks.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    // The fields are views into the caller's text and hold only as long as it does. A carriage
    // return counts as a blank, so files with CRLF line ends parse too.
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// An unsigned number as C reads one with base 0: "0x1F", "017", "42".
std::optional<std::uint64_t> numberOf(std::string_view text) {
    unsigned base = 10;
    std::size_t i = 0;
    // A bare "0x" is too short for this branch, goes to the octal one and is refused at the x. A
    // single "0" stays decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Refuses digits the base lacks, such as the 8 in "08" or the F in "1F".
        if (digit >= base) return std::nullopt;
        // Tested before multiplying, since the product would wrap silently. In decimal,
        // 1844674407370955161 may still take a 5, which gives exactly UINT64_MAX, but a 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

MapfileParse refuse(std::size_t line, const std::string& why) {
    return MapfileParse{std::nullopt, fmt::format("line {}: {}", line, why)};
}

}  // namespace

MapfileParse parseMapfile(std::string_view text) {
    std::optional<RescueMap> map;
    bool statusSeen = false;
    RescuePhase phase = RescuePhase::Copying;
    std::uint64_t currentPos = 0;
    int pass = 1;
    std::vector<MapBlock> blocks;
    std::size_t lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = text.find('\n', at);
        if (next == std::string_view::npos) next = text.size();
        const std::string_view line = text.substr(at, next - at);
        // Without a final newline this lands one past the end of the text, which ends the loop.
        at = next + 1;
        // Counted before blank and comment lines are skipped, so an error names the line as an
        // editor shows it.
        ++lineNumber;
        const auto fields = fieldsOf(line);
        if (fields.empty() || fields[0][0] == '#') continue;
        if (!statusSeen) {
            if (fields.size() < 2 || fields.size() > 3)
                return refuse(lineNumber, "expected the current position and status");
            const auto pos = numberOf(fields[0]);
            if (!pos) return refuse(lineNumber, "the current position is not a number");
            if (fields[1].size() != 1 || !isPhase(fields[1][0])) return refuse(lineNumber, "unknown current status");
            if (fields.size() == 3) {
                const auto p = numberOf(fields[2]);
                // The range is checked on the 64-bit value, so the cast to int below cannot cut
                // it.
                if (!p || *p < 1 || *p > 1000) return refuse(lineNumber, "the current pass is not a small number");
                pass = static_cast<int>(*p);
            }
            currentPos = *pos;
            // The character itself becomes the enum value and formatMapfile casts it back, so
            // isPhase must admit only characters that stand for a phase.
            phase = static_cast<RescuePhase>(fields[1][0]);
            statusSeen = true;
            continue;
        }
        if (fields.size() != 3) return refuse(lineNumber, "expected position, size and status");
        const auto pos = numberOf(fields[0]);
        const auto size = numberOf(fields[1]);
        if (!pos || !size) return refuse(lineNumber, "position or size is not a number");
        if (fields[2].size() != 1 || !isBlockStatus(fields[2][0])) return refuse(lineNumber, "unknown block status");
        // The first block must start at 0. After a block at 0 of size 0x200 the next must start at
        // 0x200: 0x100 is an overlap, 0x400 a gap.
        const std::uint64_t expected = blocks.empty() ? 0 : blocks.back().end();
        if (*pos != expected) return refuse(lineNumber, *pos < expected ? "blocks overlap" : "a gap before this block");
        if (*size == 0) return refuse(lineNumber, "a block of size 0");
        // Keeps the block's end from wrapping past 2^64, as the next block's start is compared
        // with it.
        if (*size > UINT64_MAX - *pos) return refuse(lineNumber, "the block runs past the largest position");
        blocks.push_back({*pos, *size, static_cast<BlockStatus>(fields[2][0])});
    }
    // Text without a status line also gets here, with no blocks and the defaults: copying, pass 1,
    // position 0.
    map.emplace(RescueMap::fromBlocks(blocks));
    map->phase = phase;
    map->currentPos = currentPos;
    map->currentPass = pass;
    return MapfileParse{std::move(map), {}};
}

std::string phaseDescription(const RescueMap& map) {
    switch (map.phase) {
        case RescuePhase::Copying:
            return fmt::format("Copying non-tried blocks... Pass {}", map.currentPass);
        case RescuePhase::Trimming:
            return "Trimming failed blocks...";
        case RescuePhase::Scraping:
            return "Scraping failed blocks...";
        case RescuePhase::Retrying:
            return fmt::format("Retrying bad sectors... Retry {}", map.currentPass);
        case RescuePhase::Filling:
            return "Filling specified blocks...";
        case RescuePhase::Generating:
            return "Generating approximate mapfile...";
        case RescuePhase::Finished:
            return "Finished";
    }
    return "Finished";
}

std::string formatMapfile(const RescueMap& map, const MapfileHeader& header) {
    std::string out = "# Mapfile. Created by salvage-cli image\n";
    if (!header.commandLine.empty()) out += "# Command line: " + header.commandLine + '\n';
    if (!header.startTime.empty()) out += "# Start time:   " + header.startTime + '\n';
    if (!header.currentTime.empty()) out += "# Current time: " + header.currentTime + '\n';
    out += "# " + phaseDescription(map) + '\n';
    out += "# current_pos  current_status  current_pass\n";
    // Eight digits are a minimum, not a limit: 0x200 is written as 0x00000200, and positions from
    // 4 GiB up simply grow longer.
    out += fmt::format("0x{:08X}     {}               {}\n", map.currentPos, static_cast<char>(map.phase),
                       map.currentPass);
    out += "#      pos        size  status\n";
    for (const MapBlock& b : map.blocks())
        out += fmt::format("0x{:08X}  0x{:08X}  {}\n", b.pos, b.size, static_cast<char>(b.status));
    return out;
}

}  // namespace salvage::imaging
