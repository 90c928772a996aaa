// How a save ended, from its ledger: the counts add up to the files asked
// for, the result a command line reports, and the completion message, whose
// success text comes only when every file came back whole.

#include "save/save_outcome.h"

#include <gtest/gtest.h>

#include "save/save_messages.h"

namespace salvage::save {
namespace {

// One group of files that ended the same way. A row lists only the files the save got as far as
// recording, so the counts of its groups may add up to less than the row's total.
struct Ended {
    FileOutcome outcome;
    OutcomeReason reason;
    // Left out, it means a single file, as in {O::Short, R::UnreadableSectors}. The value also
    // picks which ledger call the loop below makes.
    std::uint64_t count = 1;
};

// Each row is turned into a session by hand, with no files touched. The counts are then taken from
// it, and the result and the outcome lines are worked out from those counts, while the completion
// text is built from the session itself.
TEST(SaveOutcome, CountsResultAndCompletionTextByHowTheSaveEnded) {
    using O = FileOutcome;
    using R = OutcomeReason;
    struct Case {
        const char* what;
        // Files asked for. Whatever the groups in ended leave open must turn up as not written:
        // with 10 asked for and 4 + 1 recorded, the remaining 5 get a line of their own.
        std::uint64_t total;
        std::vector<Ended> ended;
        // These flags decide the reason given for files with no record. After a stop or an
        // abandoned save it is "the save had stopped"; with no flag set, as in the row with 3
        // asked for and 2 recorded, it is "not reached".
        bool full = false, stopped = false, abandoned = false;
        // Original path first, then the path the cut file was kept under. An empty second path
        // stands for a cut file that was removed, which changes the sentence expected in the text.
        std::vector<SaveSession::CutFile> cut = {};
        std::uint64_t overwritten = 0;
        // Complete is not the same as success: the row with 20 skipped files keeps this default,
        // yet must not get the success text. A row that expects Partial or Nothing has to say so.
        SaveResult result = SaveResult::Complete;
        bool success = false;                 // the completion text is the success text
        // Compared as a whole list, so a missing, extra or reordered line fails the row. With
        // nothing ticked the list is empty.
        std::vector<std::string> lines = {};  // the outcome lines, in order
        std::vector<std::string> alsoSays = {};
    };
    // Designated initializers must follow the order of the fields in Case, so moving a field there
    // means reordering the rows that use it. Fields left out take their defaults.
    const Case cases[] = {
        {.what = "all whole",
         .total = 3,
         .ended = {{O::Whole, R::None, 3}},
         .success = true,
         .lines = {"3 files saved whole"}},
        {.what = "all whole, one deleted file overwritten",
         .total = 3,
         .ended = {{O::Whole, R::None, 3}},
         .overwritten = 1,
         .success = true,
         .lines = {"3 files saved whole"},
         .alsoSays = {"1 deleted file was partly overwritten", "not all its own"}},
        {.what = "second findings of written files",
         .total = 5,
         .ended = {{O::Whole, R::None, 3}, {O::Duplicate, R::FoundTwice, 2}},
         .success = true,
         .lines = {"3 files saved whole", "2 files found twice, saved once"}},
        {.what = "nothing ticked", .total = 0, .ended = {}, .success = true},
        {.what = "skip all on conflicts",
         .total = 20,
         .ended = {{O::Skipped, R::AlreadyExisted, 20}},
         .lines = {"20 files skipped (already existed)"}},
        {.what = "one unreadable sector inside a file",
         .total = 3,
         .ended = {{O::Whole, R::None, 2}, {O::Short, R::UnreadableSectors}},
         .result = SaveResult::Partial,
         .lines = {"2 files saved whole", "1 file saved short: unreadable sectors"}},
        {.what = "damaged and skipped",
         .total = 15,
         .ended = {{O::Whole, R::None, 12}, {O::Damaged, R::ContentDamaged, 2}, {O::Skipped, R::AlreadyExisted}},
         .result = SaveResult::Partial,
         .lines = {"12 files saved whole", "2 files saved but damaged", "1 file skipped (already existed)"}},
        {.what = "destination full, cut file kept, the rest not reached",
         .total = 10,
         .ended = {{O::Whole, R::None, 4}, {O::Short, R::DestinationFull}},
         .full = true,
         .stopped = true,
         .cut = {{"/d/DCIM/a.jpg", "/d/DCIM/a.jpg.incomplete"}},
         .result = SaveResult::Partial,
         .lines = {"4 files saved whole", "1 file saved short: the destination drive is full",
                   "5 files not written: the save had stopped"},
         .alsoSays = {"\"a.jpg\" was cut short; what was written is kept as \"a.jpg.incomplete\"", "Free some space"}},
        {.what = "destination full on the first file, cut file removed",
         .total = 1,
         .ended = {{O::NotWritten, R::DestinationFull}},
         .full = true,
         .stopped = true,
         .cut = {{"/d/a.jpg", ""}},
         .result = SaveResult::Nothing,
         .lines = {"1 file not written: the destination drive is full"},
         .alsoSays = {"\"a.jpg\" was cut short and has been removed"}},
        {.what = "abandoned on an error",
         .total = 6,
         .ended = {{O::Whole, R::None, 2}},
         .abandoned = true,
         .result = SaveResult::Partial,
         .lines = {"2 files saved whole", "4 files not written: the save had stopped"},
         .alsoSays = {"The save stopped on an unexpected error: the save stopped on an unexpected error: disk "
                      "vanished."}},
        {.what = "files the walk did not find again",
         .total = 3,
         .ended = {{O::Whole, R::None, 2}},
         .result = SaveResult::Partial,
         .lines = {"2 files saved whole", "1 file not written: not reached"}},
        {.what = "nothing could be written",
         .total = 2,
         .ended = {{O::NotWritten, R::CannotCreate}, {O::NotWritten, R::FolderNotMade}},
         .result = SaveResult::Nothing,
         .lines = {"1 file not written: could not be created", "1 file not written: its folder could not be made"}},
        {.what = "cut at the volume end, and an overwritten one",
         .total = 2,
         .ended = {{O::Whole, R::None}, {O::Short, R::OutsideVolume}},
         .overwritten = 2,
         .result = SaveResult::Partial,
         .lines = {"1 file saved whole", "1 file saved short: past the end of the volume"},
         .alsoSays = {"2 deleted files were partly overwritten"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each row, so no counts, cut files or flags carry over from the row
        // before.
        SaveSession session;
        session.filesTotal = c.total;
        session.filesOverwritten = c.overwritten;
        session.destinationFull = c.full;
        session.stopRequested = c.stopped;
        for (const auto& e : c.ended) {
            // Both ways into the ledger are used, and they must count alike. In the row with 12
            // whole, 2 damaged and 1 skipped, the first two groups go in as bare counts and the
            // skipped file as a full record with a path.
            if (e.count == 1) {
                session.ledger.record({e.outcome, e.reason, "/d/f", {}, 0, 0});
            } else {
                session.ledger.recordCount(e.outcome, e.reason, e.count);
            }
        }
        // A cut file adds a sentence to the text but nothing to the counts. The row must therefore
        // list the same file in ended too, as Short when it was kept or NotWritten when it was
        // removed.
        for (const auto& cut : c.cut) session.addCut(cut.originalPath, cut.keptPath);
        if (c.abandoned) session.abandon("disk vanished");

        // Taken only after everything is recorded and the session is marked as stopped or
        // abandoned, because the files still open are filled in from that state. The abandoned row
        // has 2 of 6 recorded, so 4 are added as not written.
        const LedgerCounts counts = finalCounts(session);
        EXPECT_EQ(counts.total(), c.total);
        EXPECT_EQ(saveResult(counts), c.result);
        EXPECT_EQ(outcomeLines(counts), c.lines);
        EXPECT_EQ(saveCompleted(session), c.success);
        const std::string text = completionText(session);
        // Only the start is compared, since notes such as the one on overwritten deleted files may
        // follow the success text.
        if (c.success) {
            EXPECT_TRUE(text.starts_with(msg::Saved)) << text;
        } else {
            // Without success the text must open with the outcome lines, joined by line breaks
            // with none before the first. Notes on cut files or free space come after them.
            std::string expected;
            for (const auto& line : c.lines) expected += (expected.empty() ? "" : "\n") + line;
            EXPECT_TRUE(text.starts_with(expected)) << text;
            // Guards against success wording slipping in further down, also for the skipped files
            // whose result is Complete.
            EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
        }
        for (const auto& part : c.alsoSays) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// The ledger keeps a line for every file that is not whole and for every
// second finding (the invalid entries a verbose summary names), in the order
// they ended, and only counts the whole ones.
TEST(SaveLedger, LinesForFilesNotWholeCountsForAll) {
    SaveLedger ledger;
    ledger.record({FileOutcome::Whole, OutcomeReason::None, "/d/a", {}, 10, 10});
    ledger.record({FileOutcome::Short, OutcomeReason::UnreadableSectors, "/d/b", "cannot read sector 9", 4, 10});
    ledger.record({FileOutcome::Duplicate, OutcomeReason::FoundTwice, "/d/a", {}, 0, 10});
    ledger.record({FileOutcome::Skipped, OutcomeReason::AlreadyExisted, "/d/c", {}, 0, 3});
    // Adds seven files by number alone. There are no paths to list, so the ledger gains no lines
    // from them.
    ledger.recordCount(FileOutcome::NotWritten, OutcomeReason::FolderNotMade, 7);
    const auto lines = ledger.lines();
    // An ASSERT, because the checks below index into the list and must not run if it is shorter.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].path, "/d/b");
    EXPECT_EQ(lines[0].detail, "cannot read sector 9");
    // The same path was recorded as whole before, and that record left no line. This one comes
    // from the second finding.
    EXPECT_EQ(lines[1].path, "/d/a");
    EXPECT_EQ(lines[1].outcome, FileOutcome::Duplicate);
    EXPECT_EQ(lines[2].path, "/d/c");
    const LedgerCounts counts = ledger.counts();
    // Four single records plus the seven counted ones: 4 + 7 = 11, although only three lines are
    // kept.
    EXPECT_EQ(counts.total(), 11u);
    EXPECT_EQ(counts.of(FileOutcome::NotWritten), 7u);
    // Asking with a reason narrows the count. The one short file ended on unreadable sectors, so
    // it must not show up under a full destination.
    EXPECT_EQ(counts.of(FileOutcome::Short, OutcomeReason::DestinationFull), 0u);
    // Clearing has to empty both the counts and the lines, or a later save would report files of
    // an earlier one.
    ledger.clear();
    EXPECT_EQ(ledger.counts().total(), 0u);
    EXPECT_TRUE(ledger.lines().empty());
}

}  // namespace
}  // namespace salvage::save
