/*
 * Turns the user's carving options into fields of a carve request and, from the files a search
 * found, builds the report page or a failure message.
 */
#include "app/carve_choices.h"

#include "search/signature/carve_report.h"

namespace salvage::app {

namespace sig = search::signature;

void applyCarveChoices(const CarveChoices& choices, sig::CarveRequest& request, sig::DuplicateIndex& duplicates) {
    request.nameByDate = choices.nameByDate;
    duplicates = sig::DuplicateIndex{};
    // The request keeps a pointer to the caller's index, so the index must outlive the passes that
    // use this request.
    request.duplicates = choices.foldDuplicates ? &duplicates : nullptr;
}

CarveReportOutcome writeSearchReport(const std::filesystem::path& root, const std::vector<sig::CarvedFile>& files) {
    std::vector<sig::ReportEntry> entries;
    entries.reserve(files.size());
    for (const sig::CarvedFile& f : files) entries.push_back(sig::reportEntryOf(f, root));
    if (const auto failure = sig::writeCarveReport(root, entries)) return {{}, msg::ReportNotWritten + *failure};
    return {root / sig::kReportFileName, {}};
}

bool canOpenReport(bool searchRunning, const std::filesystem::path& page) {
    std::error_code error;
    // With the error_code overload a failed lookup counts as no page instead of throwing.
    return !searchRunning && !page.empty() && std::filesystem::is_regular_file(page, error);
}

}  // namespace salvage::app
