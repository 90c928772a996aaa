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
    EXPECT_EQ(folderEntriesText(12, 3456), "Folder Entries: 12, File Entries: 3456");
    EXPECT_EQ(folderEntriesText(18446744073709551615ull, 0), "Folder Entries: 18446744073709551615, File Entries: 0");
    EXPECT_EQ(searchRangeText(2048, 81920), "Search Range : 2048 to 81919");
    EXPECT_EQ(searchRangeText(5, 5), "Search Range : 5 to 5");
}

TEST(ScanTexts, StepTextsCarryTheRangeWhereTheyShowIt) {
    EXPECT_EQ(scanStatusText({}), "");
    EXPECT_EQ(scanStatusText({ScanStage::CalculatingParameters, 20000}),
              "/ 20000 [ Calculating Partition Parameters ] ...");
    EXPECT_EQ(scanStatusText({ScanStage::SweepingSectors, 81920}, 4096), "Sector 4096 of total 81920");
    EXPECT_EQ(scanStatusText({ScanStage::ReadingExfat, 81920}, 0), "Reading exFAT drive ... sector 0 of total 81920");
    EXPECT_EQ(scanStatusText({ScanStage::SearchingNtfsDirectories, 0}), "Searching for lost ntfs directories...");
    EXPECT_EQ(scanStatusText({ScanStage::SortingDirectories, 0}),
              "[ Step 2 of 5 ] Shorting Directory Information. Please wait...");
}

TEST(UpdateListStatus, CountsAndLongNames) {
    EXPECT_EQ(updateListStatus("DCIM", 12, 3), "( DCIM )    12 Files, 3 Folders");
    EXPECT_EQ(updateListStatus("", 0, 0), "0 Files, 0 Folders");
    const std::string sixty(60, 'x');
    EXPECT_EQ(updateListStatus(sixty, 1, 0), "( " + std::string(50, 'x') + "... )    1 Files, 0 Folders");
    const std::string fifty(50, 'y');
    EXPECT_EQ(updateListStatus(fifty, 1, 0), "( " + fifty + " )    1 Files, 0 Folders");
    // Cut by characters: a 2-byte letter counts once.
    std::string accented;
    for (int i = 0; i < 55; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(updateListStatus(accented, 0, 0).size(), 2 + 100 + 3 + 6 + std::string("0 Files, 0 Folders").size());
}

}  // namespace
}  // namespace salvage::app
