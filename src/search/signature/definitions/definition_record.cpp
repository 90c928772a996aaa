#include "search/signature/definitions/definition_record.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "search/signature/definitions/definition_line.h"

namespace salvage::search::signature {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the text is upper-cased before
}

// A value quoted for a message; long values are cut, bytes outside printable
// ASCII are shown as \xNN so a message stays one readable line.
std::string quoted(std::string_view value) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    if (value.size() > kShown) out += "...";
    return out + "\"";
}

template <typename T>
bool parseDecimal(std::string_view text, T& value) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && stop == text.data() + text.size();
}

std::string byteCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

bool fail(RecordProblem& problem, int line, std::string what) {
    problem.line = line;
    problem.what = std::move(what);
    return false;
}

}  // namespace

bool parseDefinitionRecord(const RecordLines& lines, ExtensionCase extensionCase, DefinitionRecord& out,
                           RecordProblem& problem) {
    out = DefinitionRecord{};

    // Line 1: the extension with its separator.
    const std::string line1 = extensionCase == ExtensionCase::Upper ? asciiUpper(lines[0]) : lines[0];
    const std::string_view extension = definitionLineValue(line1);
    if (extension.size() < 2) return fail(problem, 1, "no extension after the separator in " + quoted(extension));
    if (isAlnum(extension.front()))
        return fail(problem, 1, "extension " + quoted(extension) + " does not begin with a separator such as \".\"");
    for (char c : extension.substr(1))
        if (!isAlnum(c))
            return fail(problem, 1, "extension " + quoted(extension) + " may hold only letters and digits");
    out.type.extension = std::string(extension);

    // Line 2: the maximum size, kept as text.
    const std::string_view size = definitionLineValue(lines[1]);
    std::uint64_t sizeBytes = 0;
    if (!parseDecimal(size, sizeBytes))
        return fail(problem, 2, "maximum size " + quoted(size) + " is not a decimal number of bytes");
    if (sizeBytes == 0) return fail(problem, 2, "maximum size is 0");
    out.type.maximumSize = std::string(size);

    // Line 3: hexadecimal digit pairs, either case.
    const std::string_view headerValue = definitionLineValue(lines[2]);
    const std::string header = asciiUpper(headerValue);
    if (header.empty()) return fail(problem, 3, "no header bytes");
    for (std::size_t i = 0; i < header.size(); ++i)
        if (hexDigit(header[i]) < 0)
            return fail(problem, 3,
                        "header " + quoted(headerValue) + " holds " + quoted(headerValue.substr(i, 1)) +
                            ", which is not a hexadecimal digit");
    if (header.size() % 2 != 0)
        return fail(problem, 3, "header " + quoted(headerValue) + " has an odd number of hexadecimal digits");
    if (header.size() / 2 > static_cast<std::size_t>(kMaxHeaderBytes))
        return fail(problem, 3,
                    "header of " + byteCount(header.size() / 2) + " is longer than " + std::to_string(kMaxHeaderBytes));
    const int length = static_cast<int>(header.size() / 2);
    for (int i = 0; i < length; ++i)
        out.type.headerBytes[i] = hexDigit(header[2 * i]) * 16 + hexDigit(header[2 * i + 1]);
    out.type.headerLength = length;
    out.type.firstByte = out.type.headerBytes[0];
    out.type.headerText = header;

    // Line 4: the 1-based offset; the whole header lies inside the sector.
    const std::string_view offsetText = definitionLineValue(lines[3]);
    std::uint32_t offset = 0;
    if (!parseDecimal(offsetText, offset))
        return fail(problem, 4, "header offset " + quoted(offsetText) + " is not a decimal number");
    if (offset < 1) return fail(problem, 4, "header offset 0 is below 1");
    if (offset > static_cast<std::uint32_t>(kSectorBytes - length + 1))
        return fail(problem, 4,
                    "header of " + byteCount(static_cast<std::size_t>(length)) + " at offset " +
                        std::to_string(offset) + " runs past byte " + std::to_string(kSectorBytes) + " of the sector");
    out.type.headerOffset = static_cast<std::int32_t>(offset);

    // Line 5 is free text; line 6 the description shown beside the extension.
    out.description = std::string(definitionLineValue(lines[5]));
    return true;
}

}  // namespace salvage::search::signature
