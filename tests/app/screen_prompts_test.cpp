#include <gtest/gtest.h>

#include <optional>

#include "app/exit_confirmation.h"
#include "app/scan_texts.h"

namespace salvage::app {
namespace {

TEST(ExitConfirmation, ThreeAnswersAndClosingMeansStay) {
    struct Case {
        std::optional<PromptAnswer> answer;  // none: the box was closed
        ExitChoice choice;
    } cases[] = {
        {PromptAnswer::Yes, ExitChoice::SaveBeforeExit},
        {PromptAnswer::No, ExitChoice::ExitWithoutSaving},
        {PromptAnswer::Cancel, ExitChoice::DoNotExit},
        {std::nullopt, ExitChoice::DoNotExit},
    };
    for (const auto& c : cases) {
        ScriptedPrompt prompt;
        if (c.answer) prompt.answerNext(*c.answer);
        EXPECT_EQ(askExitConfirmation(prompt), c.choice);
        ASSERT_EQ(prompt.asked().size(), 1u);
        const PromptRequest& r = prompt.asked()[0];
        EXPECT_EQ(r.caption, "Confirm");
        EXPECT_EQ(r.text, "Do you want to save scanning log file before exit from Software?");
        EXPECT_EQ(r.detail,
                  "You can use the scanning log to directly load the recovery results without scanning the drive "
                  "again.");
        EXPECT_EQ(r.buttonTexts, (std::vector<std::string>{"Save before Exit", "Exit without Saving", "Do not Exit"}));
    }
}

TEST(ScanTexts, CountsAndRange) {
    EXPECT_EQ(folderEntriesText(12, 3456), "Folder Entries: 12 && File Entries: 3456 ");
    EXPECT_EQ(folderEntriesText(18446744073709551615ull, 0),
              "Folder Entries: 18446744073709551615 && File Entries: 0 ");
    EXPECT_EQ(searchRangeText(2048, 81920), "Search Range : 2048 to 81919");
    EXPECT_EQ(searchRangeText(5, 5), "Search Range : 5 to 5");
}

}  // namespace
}  // namespace salvage::app
