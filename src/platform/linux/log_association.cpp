/*
 * Registers the program as the opener of scanning logs for one user by writing two files under the
 * data folder: a MIME type with its file patterns and a desktop entry that handles that type.
 * registerLogAssociation() checks its arguments before it writes anything, and each file is put in
 * place whole by writeFileWhole(). Failures come back as a line of text, success as nullopt.
 * userDataHome() finds a data folder that passes the absolute-path check.
 */
#include "platform/log_association.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace salvage::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileStem = "salvage-scanning-log";

// The lead byte tells how many bytes follow, and each adds six bits. For C3 A9, cp starts as 3 and
// becomes (3 << 6) | 0x29 = 0xE9, which is at least 0x80 and so passes.
bool isValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by the number of following bytes. C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach, and is refused.
        if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool hasControlCharacter(const std::string& s) {
    for (const char ch : s) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The extension goes unescaped into the XML and the glob pattern, so nothing with a meaning in
// either may pass.
bool isPlainExtension(const std::string& ext) {
    if (ext.empty() || ext.size() > 16) return false;
    for (const char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Changes ASCII letters only, whatever the locale, which is enough after isPlainExtension().
std::string lettersTo(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A key-file value on one line: control characters become spaces.
std::string oneLine(std::string s) {
    for (char& ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) ch = ' ';
    }
    return s;
}

// Writes the whole file beside its final name, then renames it over, so a
// reader never sees half a file. Nullopt on success.
std::optional<std::string> writeFileWhole(const fs::path& path, const std::string& contents) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create folder " + path.parent_path().string() + ": " + ec.message();
    // The temporary file is in the same folder because a rename cannot cross file systems.
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot write " + temporary.string() + ": " + std::strerror(errno);
        out << contents;
        // Closed before the check because buffered data may fail to reach the file only at the
        // flush.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return "cannot write " + temporary.string() + ": " + std::strerror(errno);
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        // A separate code keeps the rename's error in ec for the message below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot replace " + path.string() + ": " + ec.message();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> desktopExecArgument(const std::string& text) {
    // A line break would end the Exec line early, so control characters are refused here instead
    // of being replaced as in oneLine().
    if (hasControlCharacter(text) || !isValidUtf8(text)) return std::nullopt;
    // The Exec rules: quoted in whole, with " ` $ \ escaped by a backslash;
    // a literal % is %%.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // The key file reads its string escapes first: every backslash doubled.
    std::string value;
    // This pass must come after the quoting, since it also doubles the backslashes added there.
    // For /opt/a$b the first pass gives "/opt/a\$b" and this one "/opt/a\\$b"; a reader undoes
    // them in reverse order.
    for (const char c : quoted) {
        value += c;
        if (c == '\\') value += '\\';
    }
    return value;
}

std::optional<std::string> registerLogAssociation(const std::string& programPath, const std::string& extension,
                                                  const std::string& dataHome, const std::string& displayName) {
    if (!isPlainExtension(extension)) return "scanning-log extension \"" + extension + "\" is not letters and digits";
    if (dataHome.empty() || dataHome.front() != '/') return "data folder \"" + dataHome + "\" is not an absolute path";
    if (programPath.empty() || programPath.front() != '/')
        return "program path \"" + programPath + "\" is not an absolute path";
    const auto program = desktopExecArgument(programPath);
    if (!program) return "program path " + programPath + " cannot be written into a desktop entry";

    const std::string lower = lettersTo(extension, false);
    const std::string upper = lettersTo(extension, true);
    std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        std::string(kScanLogMimeType) +
        "\">\n"
        "    <comment>" +
        kScanLogTypeText + "</comment>\n";
    mime += "    <glob pattern=\"*." + lower + "\"/>\n";
    // An extension of digits only is the same in both cases and gets a single pattern.
    if (upper != lower) mime += "    <glob pattern=\"*." + upper + "\"/>\n";
    mime +=
        "  </mime-type>\n"
        "</mime-info>\n";

    // %f stays outside the quoted program argument and is not doubled, so the launcher replaces it
    // by the file to open. The display name goes through oneLine() because a line break in it
    // would start a new key.
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=" +
        oneLine(displayName) +
        "\n"
        "Comment=Open with program\n"
        "Exec=" +
        *program +
        " %f\n"
        "MimeType=" +
        kScanLogMimeType +
        ";\n"
        "Terminal=false\n"
        "NoDisplay=true\n";

    const fs::path home(dataHome);
    // The type is written before the entry that refers to it. If this fails, no desktop entry is
    // written; if the second write fails, the type file stays.
    if (auto failed = writeFileWhole(home / "mime" / "packages" / (std::string(kFileStem) + ".xml"), mime))
        return failed;
    return writeFileWhole(home / "applications" / (std::string(kFileStem) + ".desktop"), desktop);
}

std::optional<std::string> userDataHome() {
    // A relative or empty XDG_DATA_HOME counts as unset, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.local/share";
    return std::nullopt;
}

}  // namespace salvage::platform
