#include "app/messages.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

TEST(CompletionText, EveryModeAndOutcome) {
    struct Case {
        SearchMode kind;
        bool found, stopped;
        std::optional<StopPoint> at;
        const char* text;
    } cases[] = {
        // Nothing found names the modes to try next.
        {SearchMode::Basic, false, false, {},
         "Recovery is not possible in Basic Search Mode: use Deep Search for a formatted or damaged volume, or "
         "Search More Partitions for a partition the table no longer lists."},
        {SearchMode::Deep, false, false, {},
         "Recovery is not possible in Deep Search Mode: use Photo Search or Signature Search, which find files by "
         "their contents without a file system."},
        // A stopped scan is stopped, never "not possible".
        {SearchMode::Basic, false, true, {},
         "Basic Search was stopped before it found any folder: start it again to search the rest of the range."},
        {SearchMode::Deep, false, true, StopPoint{5368709, 8388608},
         "Deep Search was stopped at sector 5368709 of 8388608 before it found any folder: start it again to search "
         "the rest of the range."},
        {SearchMode::Deep, true, true, StopPoint{100, 400},
         "Recovery is stopped at sector 100 of 400 in Deep Search Mode: the folders found until then are listed; "
         "start the search again to search the rest."},
        {SearchMode::Basic, true, false, {},
         "Recovery is completed in Basic Search Mode, If your data is not recovered, use other search modes to "
         "recover your data."},
        {SearchMode::Basic, true, true, {},
         "Recovery is stopped in Basic Search Mode, If your data is not recovered, use other search modes to recover "
         "your data."},
        {SearchMode::Photo, false, false, {}, "Searching of files in specified disk sectors is completed."},
        {SearchMode::Signature, true, true, {}, "Searching of files in specified disk sectors is stopped."},
    };
    for (const auto& c : cases) EXPECT_EQ(completionText(c.kind, c.found, c.stopped, c.at), c.text) << c.text;
}

TEST(AskExitText, NamesTheProduct) {
    EXPECT_EQ(askExitText("Salvage Data Recovery"), "Do you want to exit from Salvage Data Recovery?");
}

}  // namespace
}  // namespace salvage::app
