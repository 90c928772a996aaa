#include "search/signature/definitions/definition_reader.h"

#include <string>

namespace salvage::search::signature {
namespace {

bool isBlankLine(const std::string& line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

}  // namespace

std::vector<RecordGroup> splitDefinitionRecords(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
    }
    while (!lines.empty() && isBlankLine(lines.back())) lines.pop_back();

    std::vector<RecordGroup> groups;
    groups.reserve((lines.size() + kLinesPerRecord - 1) / kLinesPerRecord);
    for (std::size_t first = 0; first < lines.size(); first += kLinesPerRecord) {
        RecordGroup group;
        group.firstLine = static_cast<int>(first) + 1;
        for (std::size_t i = 0; i < kLinesPerRecord && first + i < lines.size(); ++i) {
            group.lines[i] = std::move(lines[first + i]);
            ++group.lineCount;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace salvage::search::signature
