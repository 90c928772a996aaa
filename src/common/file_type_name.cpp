#include "common/file_type_name.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace salvage::results {
namespace {

struct TypeGroup {
    const char* text;
    std::initializer_list<const char*> extensions;
};

// Earlier groups win when an extension is listed twice.
const std::unordered_map<std::string, std::string>& typeNames() {
    static const std::unordered_map<std::string, std::string> table = [] {
        const TypeGroup groups[] = {
            {"Microsoft Word File", {".DOC", ".DOCX"}},
            {"Microsoft Power Point File", {".PPT", ".PPTX", ".PPSX", ".PPS"}},
            {"Microsoft Excel File", {".XLS", ".XLSX"}},
            {"Icon file", {".ICO"}},
            {"PDF file", {".PDF"}},
            {"Executable file", {".EXE", ".BAT", ".COM"}},
            {"Font file", {".TTF", ".FON", ".FNT", ".OTF"}},
            {"Image File", {".PS", ".AI", ".BMP", ".GIF", ".PNG", ".PSD", ".PSP", ".THM", ".TIF", ".TIFF", ".DRW",
                            ".DXF", ".EPS", ".SVG", ".JPG", ".MNG", ".PCT", ".JPEG", ".JPE"}},
            {"Winzip File", {".ZIP", ".RAR", ".7Z", ".DEB", ".GZ", ".PKG", ".SEA", ".SIT", ".SITX"}},
            {"Web file", {".HTM", ".HTML", ".ASP", ".ASPX", ".CSS", ".JS", ".JSP", ".PHP", ".XHTML"}},
            {"Help File", {".CHM"}},
            {"Registry file", {".REG"}},
            {"Sound file", {".WAV", ".AU", ".MP3", ".M4A", ".MID", ".MIDI", ".MPA", ".WMA", ".AMR", ".RA", ".RAM",
                            ".M3U", ".IFF", ".AIF", ".AAC"}},
            {"Video File", {".AVI", ".MOV", ".MKV", ".FLV", ".ASX", ".ASF", ".3GP", ".3G2", ".MP4", ".MPG", ".MPEG",
                            ".SWF", ".VOB", ".WMV", ".QT", ".RM"}},
            {"C++ file", {".CPP", ".C"}},
            {"Backup File", {".BAK", ".BUP", ".GHO", ".OLD", ".ORI"}},
            {"Scripting File", {".VB", ".WS"}},
            {"System File", {".LNK", ".SYS"}},
            {"Disk File", {".ISO", ".VCD"}},
            {"Database File", {".MDBX", ".SQL", ".MDB", ".DB"}},
            {"Java Source Code File", {".JAVA"}},
            {"Program Information File", {".PIF"}},
            {"BitTorrent File", {".TORRENT"}},
            {"Perl Script File", {".PL"}},
            {"Temporary File", {".TMP"}},
            {"Header file", {".H"}},
            {"Windows Installer Package File", {".MSI"}},
            {"Rich Text Format File", {".RTF"}},
            {"Mail Message File", {".MSG"}},
            {"Comma Separated Values File", {".CSV"}},
            {"Data File", {".DAT"}},
            {"Dynamic Link Library File", {".DLL"}},
            {"XML Document", {".XML"}},
            {"Microsoft Works Spreadsheet File", {".WKS"}},
            {"Text file", {".TXT", ".LOG"}},
            {"vCard File", {".VCF"}},
            {"Contact File", {".CONTACT"}},
        };
        std::unordered_map<std::string, std::string> out;
        for (const auto& group : groups)
            for (const char* extension : group.extensions) out.emplace(extension, group.text);
        return out;
    }();
    return table;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string fileTypeName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return "File";
    const std::string extension = asciiUpper(fileName.substr(dot));
    if (extension.size() <= 1) return "File";  // a bare trailing dot has no extension either
    const auto& table = typeNames();
    if (auto it = table.find(extension); it != table.end()) return it->second;
    return extension.substr(1) + " File";
}

}  // namespace salvage::results
