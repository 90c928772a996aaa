#pragma once
// report.html in a carve's destination: one static page (no scripts, no
// links outside the destination) that a browser opens to look through what
// was carved: the counts per type, the photos as a grid of the files
// themselves grouped by the month they were taken, then the videos and the
// other files, and the duplicates that were folded. Every name on it comes
// from the disk and is escaped; every link is relative.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/signature/carve_spool.h"
#include "search/signature/carve_types.h"

namespace salvage::search::signature {

inline constexpr const char* kReportFileName = "report.html";

// One line of the report: a carved file as the page shows it.
struct ReportEntry {
    std::string relativePath;  // from the destination, "/"-separated (empty: folded)
    std::string name;
    std::string type;  // the type row's key, "JPG"
    std::uint64_t size = 0;
    std::optional<formats::MediaDate> taken;
    formats::FileCheck check = formats::FileCheck::Unchecked;
    // The pieces a reassembled file was put together from; unset where the
    // carve does not tell.
    std::optional<std::uint32_t> pieces;
    std::string duplicateOf;  // relative path of the file it equals
};

// The report's view of a file the pass reported, paths made relative to
// `root`.
ReportEntry reportEntryOf(const CarvedFile& file, const std::filesystem::path& root);

// The page made file by file as a carve reports them: what it holds in
// memory is the counts per type; the files' lines wait in spools.
class CarveReportWriter {
public:
    void add(const ReportEntry& entry);
    // The whole page, in pieces, in order.
    void emit(const std::function<void(std::string_view)>& sink);
    // Writes ROOT/report.html; the reason when it cannot be written.
    std::optional<std::string> write(const std::filesystem::path& root);

private:
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> perType_;  // kept, folded
    SortedSpool photos_;  // by date, then name; a tile each
    SortedSpool videos_;  // by date, then name; a table row each
    CarveSpool others_;   // as carved; table rows
    CarveSpool folded_;   // as carved; table rows
    std::uint64_t otherCount_ = 0;
    std::uint64_t foldedCount_ = 0;
    std::uint64_t added_ = 0;
};

// The whole page.
std::string carveReportHtml(const std::vector<ReportEntry>& entries);

// Writes ROOT/report.html; the reason when it cannot be written.
std::optional<std::string> writeCarveReport(const std::filesystem::path& root, const std::vector<ReportEntry>& entries);

// Text made safe inside HTML (element text and quoted attributes), and a
// relative path made a URL (every byte but letters, digits, "-._~/"
// percent-encoded).
std::string htmlEscape(std::string_view text);
std::string urlPath(std::string_view relativePath);

}  // namespace salvage::search::signature
