// The completion message of a save, from the session's counters: the
// success text only when everything came back whole.

#include "save/save_outcome.h"

#include <gtest/gtest.h>

#include "save/save_messages.h"

namespace salvage::save {
namespace {

// Each row sets the session's counters directly, with no file written, and checks the stop flag,
// saveCompleted and the message against one another. A save counts as complete only with no failed
// file, no full destination and no abandonment; partly overwritten files add a paragraph but leave
// it complete.
TEST(SaveOutcome, CompletionTextByHowTheSaveEnded) {
    struct Case {
        const char* what;
        std::uint64_t total, written, failed, overwritten;
        bool full;
        std::vector<SaveSession::CutFile> cut;
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    };
    // The numbers are positional: total, written, failed, overwritten. With the destination full,
    // 10 files, 4 written and 1 failed leave 5 that were neither, and the text must still count
    // against the total: "4 of 10". A cut file pairs its original path with the path kept, and an
    // empty second path means the partial file was removed. The label matters too: one starting
    // with "abandoned" makes the loop abandon the session.
    const Case cases[] = {
        {"complete", 3, 3, 0, 0, false, {}, {msg::Saved}, {"did not complete", "overwritten"}},
        {"complete, one overwritten",
         3,
         3,
         0,
         1,
         false,
         {},
         {msg::Saved, "1 deleted file was partly overwritten", "not all its own"},
         {"did not complete"}},
        {"destination full, cut file kept",
         10,
         4,
         1,
         0,
         true,
         {{"/d/DCIM/a.jpg", "/d/DCIM/a.jpg.incomplete"}},
         {"did not complete", "drive is full", "4 of 10 files were written whole",
          "\"a.jpg\" was cut short; what was written is kept as \"a.jpg.incomplete\"", "Free some space"},
         {"successfully"}},
        {"destination full, cut file removed",
         1,
         0,
         1,
         0,
         true,
         {{"/d/a.jpg", ""}},
         {"0 of 1 file were written whole", "\"a.jpg\" was cut short and has been removed"},
         {"successfully"}},
        {"abandoned on an error",
         6,
         2,
         0,
         0,
         false,
         {},
         {"did not complete: the save stopped on an unexpected error: disk vanished", "2 of 6 files",
          "save again to bring back the rest"},
         {"successfully"}},
        {"source unreadable, two overwritten",
         5,
         3,
         2,
         2,
         false,
         {},
         {"2 files could not be written whole", "3 of 5 files", "check the source drive",
          "2 deleted files were partly overwritten"},
         {"successfully", "Free some space"}},
    };
    // A fresh session for each row keeps counters, cut files and the stop flag from carrying over.
    // The reason given to abandon must reappear in the text, which is why that row expects "disk
    // vanished".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveSession session;
        session.filesTotal = c.total;
        session.filesWritten = c.written;
        session.filesFailed = c.failed;
        session.filesOverwritten = c.overwritten;
        session.destinationFull = c.full;
        for (const auto& cut : c.cut) session.addCut(cut.originalPath, cut.keptPath);
        const bool abandoned = std::string(c.what).starts_with("abandoned");
        if (abandoned) session.abandon("disk vanished");
        EXPECT_EQ(session.stopRequested.load(), abandoned);
        EXPECT_EQ(saveCompleted(session), c.failed == 0 && !c.full && !abandoned);
        const std::string text = completionText(session);
        for (const auto& part : c.contains) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const auto& part : c.lacks) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// Files cut where their data left the volume are not whole: the success
// text, when the save completed, says how many.
TEST(SaveOutcome, FilesCutAtTheVolumeEndAreCountedInTheirOwnParagraph) {
    // A null `says` means the paragraph must be absent. The other rows cover singular and plural
    // wording, and the last combines cut files with a failed one.
    struct Case {
        std::uint64_t cut, failed;
        const char* says;
    } cases[] = {
        {0, 0, nullptr},
        {1, 0, "1 file runs past the end of the volume"},
        {2, 1, "2 files run past the end of the volume"},
    };
    // The written count is an unsigned subtraction, so cut plus failed must not exceed 3; the last
    // row gives 3 - 2 - 1 = 0. Only a failure takes away the opening success text: with one file
    // cut and none failed, 2 of 3 are written and the message still starts with it.
    for (const auto& c : cases) {
        SaveSession session;
        session.filesTotal = 3;
        session.filesWritten = 3 - c.cut - c.failed;
        session.filesCutAtVolumeEnd = c.cut;
        session.filesFailed = c.failed;
        const std::string text = completionText(session);
        EXPECT_EQ(text.starts_with(msg::Saved), c.failed == 0) << text;
        if (c.says) {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("end of the volume"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace salvage::save
