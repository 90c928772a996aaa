#include "app/messages.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

TEST(CompletionText, EveryModeAndOutcome) {
    struct Case {
        SearchMode kind;
        bool found, stopped;
        const char* text;
    } cases[] = {
        {SearchMode::Basic, false, false,
         "Recovery is not possible in Basic Search Mode, use other search modes to recover your data."},
        {SearchMode::Basic, false, true,
         "Recovery is not possible in Basic Search Mode, use other search modes to recover your data."},
        {SearchMode::Deep, false, false,
         "Recovery is not possible in Deep Search Mode, use other search modes to recover your data."},
        {SearchMode::Basic, true, false,
         "Recovery is completed in Basic Search Mode, If your data is not recovered, use other search modes to "
         "recover your data."},
        {SearchMode::Basic, true, true,
         "Recovery is stopped in Basic Search Mode, If your data is not recovered, use other search modes to recover "
         "your data."},
        {SearchMode::Deep, true, true,
         "Recovery is stopped in Deep Search Mode, If your data is not recovered, use other search modes to recover "
         "your data."},
        {SearchMode::Photo, false, false, "Searching of files in specified disk sectors is completed."},
        {SearchMode::Signature, true, true, "Searching of files in specified disk sectors is stopped."},
    };
    for (const auto& c : cases) EXPECT_EQ(completionText(c.kind, c.found, c.stopped), c.text);
}

TEST(AskExitText, NamesTheProduct) {
    EXPECT_EQ(askExitText("Salvage Data Recovery"), "Do you want to exit from Salvage Data Recovery?");
}

}  // namespace
}  // namespace salvage::app
