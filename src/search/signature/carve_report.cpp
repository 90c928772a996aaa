/*
 * Renders carved files into one HTML page, file by file. Adding an entry turns it at once into a
 * finished table row or photo tile and puts it in a spool, so only the counts stay in memory.
 * Photos and videos go to spools sorted by date and name, other files and duplicates to spools
 * that keep the order of arrival. Emitting then sends the head, the counts, and section after
 * section to a sink, which either gathers a string or fills the file on disk. The totals stand at
 * the top of the page, so every entry has to be added before the page is emitted.
 */
#include "search/signature/carve_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "platform/output_file.h"
#include "platform/path_ops.h"

namespace salvage::search::signature {

namespace {

// Photo types a browser draws itself; the other photo types (TIFF and the
// camera raws) get a tile without a picture.
const std::set<std::string, std::less<>> kShownPhotos = {"JPG", "PNG", "GIF", "BMP", "WEBP"};
// Decides the section: a type found neither here nor among the videos is listed under the other
// files. The comparison is exact, so types must come as the upper case keys of the type list.
const std::set<std::string, std::less<>> kPhotoTypes = {"JPG", "PNG", "GIF", "BMP", "WEBP", "TIF", "ARW", "CR2",
                                                        "CR3", "DNG", "NEF", "ORF", "PSD",  "RAF", "RW2", "HEIC"};
const std::set<std::string, std::less<>> kVideoTypes = {"3GP", "ASF", "AVI", "FLV", "M2TS", "M4V", "MKV",
                                                        "MOV", "MP4", "MPG", "MTS", "WEBM", "WMV"};

// Works on the text of the paths alone, without looking at the disk: "/out/JPG/a.jpg" under "/out"
// gives "JPG/a.jpg". Where no relative form exists the path is returned unchanged. An empty path
// stays empty, which matters because an empty duplicateOf is what marks a file as kept.
std::string relativeTo(const std::string& path, const std::filesystem::path& root) {
    if (path.empty()) return {};
    const std::filesystem::path rel = std::filesystem::path(path).lexically_relative(root);
    return rel.empty() ? path : rel.generic_string();
}

std::string dateText(const std::optional<formats::MediaDate>& d) {
    return d ? formats::mediaDateText(*d) : std::string();
}

// Units are steps of 1024 with one decimal: 1536 gives "1.5 KB". MB is the largest unit, so 1 GiB
// reads "1024.0 MB".
std::string sizeText(std::uint64_t size) {
    if (size < 1024) return fmt::format("{} bytes", size);
    if (size < 1024 * 1024) return fmt::format("{:.1f} KB", static_cast<double>(size) / 1024);
    return fmt::format("{:.1f} MB", static_cast<double>(size) / (1024 * 1024));
}

std::string checkMark(formats::FileCheck check) {
    switch (check) {
        case formats::FileCheck::Intact:
            return "<span class=\"intact\" title=\"intact\">&#10003; intact</span>";
        case formats::FileCheck::Damaged:
            return "<span class=\"damaged\" title=\"damaged\">&#10007; damaged</span>";
        case formats::FileCheck::Unchecked:
            break;
    }
    // Reached by Unchecked and by any value without a case of its own.
    return "<span class=\"unchecked\" title=\"not checked\">? not checked</span>";
}

std::string piecesText(const ReportEntry& e) {
    return e.pieces ? fmt::format("<div>{} pieces</div>", *e.pieces) : std::string();
}

// The path is percent-encoded for the URL and then escaped for the attribute; the name is plain
// text, so it is only escaped.
std::string link(const ReportEntry& e) {
    return fmt::format("<a href=\"{}\">{}</a>", htmlEscape(urlPath(e.relativePath)), htmlEscape(e.name));
}

// The class names here are the ones checkMark and the tiles in add() write; rename them together.
constexpr const char* kStyle = R"(body{font-family:sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em}h2{font-size:1.2em;margin-top:1.5em}h3{font-size:1em;color:#555}
table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .6em;text-align:left}
.grid{display:flex;flex-wrap:wrap;gap:.8em}
.tile{width:170px;border:1px solid #ccc;padding:.4em;font-size:.8em;word-wrap:break-word}
.tile img{width:160px;height:120px;object-fit:contain;background:#eee;display:block}
.tile .noimg{width:160px;height:120px;background:#eee;display:flex;align-items:center;justify-content:center}
.intact{color:#070}.damaged{color:#b00}.unchecked{color:#777})";

}  // namespace

// Goes through the input once, so the ampersands it writes itself are not escaped again. Bytes
// above 127 pass unchanged, and the page declares itself UTF-8.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// "a b#1.jpg" becomes "a%20b%231.jpg". The slash stays, since it separates folders, and a percent
// sign in a name is itself encoded as %25.
std::string urlPath(std::string_view relativePath) {
    std::string out;
    for (const char ch : relativePath) {
        // Where char is signed, a byte such as 0xE9 would be negative and come out as a minus sign
        // and digits instead of E9.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~/").find(ch) != std::string_view::npos)
            out.push_back(ch);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

ReportEntry reportEntryOf(const CarvedFile& file, const std::filesystem::path& root) {
    ReportEntry e;
    e.relativePath = relativeTo(file.path, root);
    e.name = file.name;
    e.type = file.extension;
    e.size = file.size;
    e.taken = file.taken;
    e.check = file.check;
    // A file lying in one run leaves this unset, so the page shows no count of pieces for it.
    if (file.pieces > 1) e.pieces = file.pieces;
    e.duplicateOf = relativeTo(file.duplicateOf, root);
    return e;
}

namespace {

// The six cells follow the columns of kTableHead, so both change together. Date, size and check
// mark are generated text; name, path and type come from the file and are escaped.
std::string fileRow(const ReportEntry& e) {
    return fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n", link(e),
                       htmlEscape(e.type), sizeText(e.size), dateText(e.taken),
                       e.pieces ? std::to_string(e.pieces.value()) : std::string(), checkMark(e.check));
}

constexpr const char* kTableHead =
    "<table>\n<tr><th>Name</th><th>Type</th><th>Size</th><th>Date</th><th>Pieces</th><th>Check</th></tr>\n";

// Photos and videos go by date (those without one last), then by name,
// then in the order carved.
std::string dateKey(const ReportEntry& e, std::uint64_t sequence) {
    // The leading 0 or 1 puts dated files before undated ones. The zero bytes end the name, so a
    // name that begins another one sorts first. The sequence is padded to 16 hex digits to make
    // text order equal number order: without padding, 16 ("10") would come before 9 ("9").
    return fmt::format("{}{}{}{}{}{:016x}", e.taken ? '0' : '1', dateText(e.taken), '\0', e.name, '\0', sequence);
}

}  // namespace

// Sends each entry to exactly one section. The row or tile is built here, so nothing of the entry
// is needed afterwards.
void CarveReportWriter::add(const ReportEntry& e) {
    auto& counts = perType_[e.type];
    const std::uint64_t sequence = added_++;
    // A folded file has no copy of its own to link to, so its row links to the earlier file it
    // equals. It counts as a duplicate of its type and returns before the count of kept files.
    if (!e.duplicateOf.empty()) {
        ++counts.second;
        ++foldedCount_;
        folded_.append(fmt::format("<tr><td>{}</td><td><a href=\"{}\">{}</a></td></tr>\n", htmlEscape(e.name),
                                   htmlEscape(urlPath(e.duplicateOf)), htmlEscape(e.duplicateOf)));
        return;
    }
    ++counts.first;
    if (kPhotoTypes.contains(e.type)) {
        // The month first (its heading), then the tile.
        const std::string m = e.taken ? fmt::format("{:04}-{:02}", e.taken->year, e.taken->month) : "";
        // The other photo types show their type name in a box of the same size. Lazy loading keeps
        // a browser from fetching a whole grid of full-size photos at once.
        const std::string picture = kShownPhotos.contains(e.type)
                                        ? fmt::format("<img src=\"{}\" alt=\"{}\" loading=\"lazy\">",
                                                      htmlEscape(urlPath(e.relativePath)), htmlEscape(e.name))
                                        : fmt::format("<div class=\"noimg\">{}</div>", htmlEscape(e.type));
        // The record is the month ("2021-07", or nothing without a date), a line break, then the
        // tile. emit() cuts at the first line break, and the month holds none, so one inside a
        // name does no harm.
        photos_.add(dateKey(e, sequence),
                    fmt::format("{}\n<div class=\"tile\"><a href=\"{}\">{}</a><div>{}</div><div>{}</div><div>{}</div>{}"
                                "<div>{}</div></div>\n",
                                m, htmlEscape(urlPath(e.relativePath)), picture, htmlEscape(e.name), sizeText(e.size),
                                e.taken ? dateText(e.taken) : "no date", piecesText(e), checkMark(e.check)));
    } else if (kVideoTypes.contains(e.type)) {
        videos_.add(dateKey(e, sequence), fileRow(e));
    } else {
        // A CarveSpool knows its bytes but not its rows, so these are counted here; the sorted
        // spools count their own records.
        ++otherCount_;
        others_.append(fileRow(e));
    }
}

// `out` gathers text until a spool has to follow it, is sent, and is then set anew to what comes
// after that spool. Assigning instead of appending there keeps text already sent from being sent
// twice.
void CarveReportWriter::emit(const std::function<void(std::string_view)>& sink) {
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<title>Salvage Data Recovery: carved files</title>\n<style>\n";
    // Appended as it stands and not passed through fmt::format, which would take the braces of the
    // style rules for fields.
    out += kStyle;
    out += "\n</style>\n</head>\n<body>\n<h1>Carved files</h1>\n";
    const std::uint64_t kept = photos_.count() + videos_.count() + otherCount_;
    out += fmt::format("<p>{} {} written, {} {} not written again.</p>\n", kept, kept == 1 ? "file" : "files",
                       foldedCount_, foldedCount_ == 1 ? "duplicate" : "duplicates");
    out += "<table>\n<tr><th>Type</th><th>Files</th><th>Duplicates folded</th></tr>\n";
    for (const auto& [type, counts] : perType_)
        out +=
            fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n", htmlEscape(type), counts.first, counts.second);
    out += "</table>\n";
    out += fmt::format("<h2>Photos ({})</h2>\n", photos_.count());
    sink(out);

    // A value no record carries, so the first photo opens a heading and a grid even when it has no
    // date and its month is empty.
    std::string month = "-";
    bool open = false;
    photos_.forEach([&](const std::string& record) {
        const std::size_t cut = record.find('\n');
        const std::string_view m = std::string_view(record).substr(0, cut);
        std::string part;
        // Works because the key order puts photos of one month next to each other. The grid of the
        // month before is closed first; `open` is false only ahead of the first photo.
        if (m != month) {
            if (open) part += "</div>\n";
            part += fmt::format("<h3>{}</h3>\n<div class=\"grid\">\n", m.empty() ? "No date" : m);
            month = std::string(m);
            open = true;
        }
        part.append(record, cut + 1);
        sink(part);
    });
    out.clear();
    // The last month's grid has no following month to close it.
    if (open) out += "</div>\n";
    out += fmt::format("<h2>Videos ({})</h2>\n", videos_.count());
    // An empty section keeps its heading with the count 0 but gets no table; the heading then
    // waits in `out` for the next send.
    if (videos_.count() > 0) {
        out += kTableHead;
        sink(out);
        videos_.forEach([&](const std::string& row) { sink(row); });
        out = "</table>\n";
    }
    out += fmt::format("<h2>Other files ({})</h2>\n", otherCount_);
    if (otherCount_ > 0) {
        out += kTableHead;
        sink(out);
        // The blocks may end in the middle of a row, which is fine for a sink that just joins
        // them.
        others_.replay(sink);
        out = "</table>\n";
    }
    if (foldedCount_ > 0) {
        out += fmt::format("<h2>Duplicates folded ({})</h2>\n<table>\n<tr><th>Found as</th><th>Equals</th></tr>\n",
                           foldedCount_);
        sink(out);
        folded_.replay(sink);
        out = "</table>\n";
    }
    out += "</body>\n</html>\n";
    sink(out);
}

std::optional<std::string> CarveReportWriter::write(const std::filesystem::path& root) {
    const std::filesystem::path path = root / kReportFileName;
    // The report of an earlier carve is replaced: its name is removed (a
    // link, never what it points at) and made anew.
    platform::removeFile(path.string());
    int error = 0;
    const auto file = platform::OutputFile::create(path.string(), error);
    if (!file) return fmt::format("cannot create {}", path.string());
    // Stays 0 until a write fails. After that flush() only empties the pending text, so the rest
    // of the page is still produced but no longer written or piled up in memory.
    int written = 0;
    std::string pending;
    const auto flush = [&] {
        if (written == 0 && !pending.empty()) written = file->write(pending.data(), pending.size());
        pending.clear();
    };
    emit([&](std::string_view part) {
        pending.append(part);
        // emit() hands over single tiles and rows; they are gathered into writes of at least 1
        // MiB.
        if (pending.size() >= (1 << 20)) flush();
    });
    flush();
    // What was written stays, as far as it got.
    const int closed = file->commit();
    // The file is committed even after a failed write, and either failure is reported.
    if (written != 0 || closed != 0) return fmt::format("cannot write {}", path.string());
    return std::nullopt;
}

// Holds the whole page in memory, unlike write(), which passes it on in blocks.
std::string carveReportHtml(const std::vector<ReportEntry>& entries) {
    CarveReportWriter writer;
    for (const ReportEntry& e : entries) writer.add(e);
    std::string out;
    writer.emit([&](std::string_view part) { out.append(part); });
    return out;
}

std::optional<std::string> writeCarveReport(const std::filesystem::path& root,
                                            const std::vector<ReportEntry>& entries) {
    CarveReportWriter writer;
    for (const ReportEntry& e : entries) writer.add(e);
    return writer.write(root);
}

}  // namespace salvage::search::signature
