/*
 * Builds the path a recovered file is saved under, and falls back to a shortened upper-case name
 * when the full path is too long. Names are cleaned before they are joined or shortened, so the
 * length test sees the name that would really be used.
 */
#include "save/destination_name.h"

#include "save/recovered_name.h"

namespace salvage::save {

namespace {

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Byte length of the first `count` UTF-8 characters of `text`.
std::size_t prefixBytes(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted and the
        // cut never splits one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return i;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

std::string shortFormName(std::string_view name, std::string_view shortName) {
    if (!shortName.empty()) return upperAscii(std::string(shortName));
    std::string out(name.substr(0, prefixBytes(name, 6)));
    out += "~(1)";
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) out.append(name.substr(dot));
    return upperAscii(std::move(out));
}

std::string destinationPathFor(std::string_view folder, std::string_view name, std::string_view shortName) {
    const std::string cleanName = cleanRecoveredName(name);
    std::string path = joinPath(folder, cleanName);
    if (pathCharacters(path) <= kMaxDestinationPath) return path;
    // An absent short name stays empty, which makes shortFormName derive one from the cleaned long
    // name.
    const std::string cleanShort = shortName.empty() ? std::string() : cleanRecoveredName(shortName);
    return joinPath(folder, shortFormName(cleanName, cleanShort));
}

}  // namespace salvage::save
