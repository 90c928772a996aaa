#include "search/signature/definitions/definition_line.h"

namespace salvage::search::signature {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view definitionLineValue(std::string_view line) {
    const std::size_t colon = line.rfind(':');
    if (colon != std::string_view::npos) line.remove_prefix(colon + 1);
    return trimBlanks(line);
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string listedExtension(std::string_view line1) {
    std::string_view value = definitionLineValue(line1);
    if (!value.empty()) value.remove_prefix(1);
    return asciiUpper(trimBlanks(value));
}

}  // namespace salvage::search::signature
