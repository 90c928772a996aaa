#include "save/recovered_name.h"

#include "platform/name_rules.h"
#include "save/windows_name.h"

namespace salvage::save {

std::string cleanRecoveredName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back((c == '/' || u < 0x20 || u == 0x7F) ? '_' : c);
    }
    if (out.find_first_not_of('.') == std::string::npos) {
        // "", ".", ".." and longer runs of dots would name the folder itself,
        // its parent, or nothing.
        out.assign(out.empty() ? 1 : out.size(), '_');
    }
    if (platform::destinationNameRules() == platform::NameRules::Windows) return windowsSafeName(out);
    return out;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string withTrailingSlash(std::string_view folder) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    return out;
}

std::size_t pathCharacters(std::string_view path) {
    std::size_t count = 0;
    for (char c : path) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace salvage::save
