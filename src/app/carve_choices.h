#pragma once
// The choices the carving screens offer beside the thorough pass (names by
// the date taken, duplicates folded) and the report page they leave in the
// output root: the check boxes' texts, what each choice asks of the carve,
// how the report is written, and when "Open report" can be pressed.

#include <filesystem>
#include <string>
#include <vector>

#include "search/signature/carve_pass.h"
#include "search/signature/carve_types.h"
#include "search/signature/duplicate_fold.h"

namespace salvage::app {

namespace msg {
inline constexpr const char* NameByDateCheck = "Name photos and videos by the date taken";
inline constexpr const char* FoldDuplicatesCheck = "Save a file only once when the same file is found again";
inline constexpr const char* OpenReport = "Open report";
inline constexpr const char* ReportNotWritten = "The report of the recovered files could not be written: ";
}  // namespace msg

struct CarveChoices {
    bool nameByDate = false;  // off: the files keep the searches' own names
    bool foldDuplicates = false;
};

// Sets the request's choices; `duplicates` serves every pass of the search
// (it is emptied here: each search folds only its own files).
void applyCarveChoices(const CarveChoices& choices, search::signature::CarveRequest& request,
                       search::signature::DuplicateIndex& duplicates);

// Writes report.html into `root` from the files the search reported (in
// order); the page's path, or the message to show when it cannot be written.
struct CarveReportOutcome {
    std::filesystem::path page;
    std::string failure;
};
CarveReportOutcome writeSearchReport(const std::filesystem::path& root,
                                     const std::vector<search::signature::CarvedFile>& files);

// "Open report": once the search has ended and its page is there.
bool canOpenReport(bool searchRunning, const std::filesystem::path& page);

}  // namespace salvage::app
