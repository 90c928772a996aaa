// Opening a recovered file from the file list of a Basic Search of the FAT32
// fixture: the copy is written once into the temporary folder and handed to
// the shell; opening it again reuses the copy; a folder row selects its folder;
// the viewer is never waited for, and a file no program opens is said so with
// its folder offered.

#include "gui/save/open_flow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "gui/bare_screen.h"
#include "gui/fixture_volume.h"
#include "gui/save_dialog_driver.h"
#include "search/basic/folder_contents.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
using app::PromptAnswer;

// sha256sum prints 64 hexadecimal digits and then the file name, so the first 64 characters are
// the hash. Empty output gives an empty string and no exception, because position 0 is valid in
// any string.
std::string sha256Of(const std::string& path) {
    return salvage::test::runCommand("sha256sum " + salvage::test::shellQuote(path)).out.substr(0, 64);
}

// Holds a finished scan of the fixture volume and a flow whose shell opener only notes the path,
// so no real viewer starts. The flow is built from the context, the prompt and the screen, which
// are therefore declared before it.
struct OpenFlowTest : ::testing::Test {
    salvage::test::TempDir temporary;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    salvage::test::Manifest manifest = salvage::test::loadManifest("fat32");
    QWidget screen;
    OpenFlow flow{*context, prompt, &screen};
    std::vector<std::string> opened;
    // The rows of the volume's root folder, listed once in SetUp; row() hands out references into
    // this vector, so it must not change during a test.
    std::vector<results::FileRow> rootRows;

    void SetUp() override {
        // The helper attaches the image and returns the selection that the scan starts from.
        search::startBasicScan(state, test::attachFixtureVolume(*context, manifest, "fat32.img", "FAT32"));
        ASSERT_TRUE(search::runBasicScan(context->reader, state));
        // The first item of the tree is the root folder; the listing needs the finished scan.
        rootRows = search::listFolderContents(context->reader, state, state.records.tree.firstItem()).rows;
        // Puts the copies under the test's own folder, so their numbers start at 1 and they vanish
        // with it.
        context->openCopies = std::make_unique<save::OpenCopies>(temporary.file("private"));
        flow.setShellOpener([this](const std::string& path) {
            opened.push_back(path);
            return platform::ShellOpenResult{true, {}};
        });
        screen.show();
    }
    void TearDown() override { context->reader.closeDevice(); }

    const results::FileRow& row(const std::string& name) {
        for (const auto& r : rootRows)
            if (r[results::col::Name] == name) return r;
        // A missing name is recorded as a failure without ending the test, since a function that
        // returns a reference cannot use ASSERT. The first row is returned just to have something
        // valid to refer to.
        ADD_FAILURE() << "no row " << name;
        return rootRows.front();
    }
};

TEST_F(OpenFlowTest, WritesOneCopyAndReusesItWhenOpenedAgain) {
    QSignalSpy status(&flow, &OpenFlow::statusTextChanged);
    QSignalSpy busy(&flow, &OpenFlow::busyChanged);
    flow.openRow(state, row("report.docx"));
    // A copy is named by a running number and keeps the extension of the recovered file.
    const std::string copy = temporary.file("private") + "/KVRC1.docx";
    // openRow returns only after the copy is written and handed over, so the result can be checked
    // at once.
    ASSERT_EQ(opened, std::vector<std::string>{copy});
    EXPECT_EQ(sha256Of(copy), manifest.volumes.at(0).find("/report.docx")->sha256);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), "Opening File :   8.79 KB - report.docx");
    // One signal for the start and one for the end; the second must carry false or the screen
    // would stay busy.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    // Opened again: the same copy, nothing written.
    const auto written = fsys::last_write_time(copy);
    flow.openRow(state, row("report.docx"));
    EXPECT_EQ(opened, (std::vector<std::string>{copy, copy}));
    // An unchanged time of writing shows that the copy was reused and not written again with the
    // same content.
    EXPECT_EQ(fsys::last_write_time(copy), written);
    EXPECT_EQ(context->openCopies->copiesMade(), 1u);

    // Another file gets the next number.
    flow.openRow(state, row("README.TXT"));
    // The number goes up with each new copy, and the extension keeps its capitals.
    EXPECT_EQ(opened.back(), temporary.file("private") + "/KVRC2.TXT");
    EXPECT_EQ(sha256Of(opened.back()), manifest.volumes.at(0).find("/README.TXT")->sha256);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(OpenFlowTest, AFolderRowSelectsItsFolderAndOpensNothing) {
    QSignalSpy folder(&flow, &OpenFlow::folderRequested);
    flow.openRow(state, row("DCIM"));
    ASSERT_EQ(folder.count(), 1);
    // The signal carries the folder's id in the scan's tree, so it is compared with the child
    // named DCIM below the root.
    EXPECT_EQ(folder.at(0).at(0).toULongLong(), state.records.tree.findChild(state.records.tree.firstItem(), "DCIM"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(context->openCopies->copiesMade(), 0u);
}

TEST_F(OpenFlowTest, AVanishedCopyIsReportedByTheShell) {
    // The copy is not really removed; the opener just reports a failure. Its text has to reach the
    // user unchanged.
    flow.setShellOpener([](const std::string&) { return platform::ShellOpenResult{false, "Does not exist."}; });
    flow.openRow(state, row("SETUP.LOG"));
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Does not exist."});
}

// Stop on the screen while a file is being opened ends only the opening:
// the copy is cut short and still handed to the shell, nobody is asked
// about the scan, and the scan runs on. With no opening, Stop asks again.
TEST_F(OpenFlowTest, StopDuringAnOpeningEndsTheOpeningNotTheScan) {
    // This test needs a screen that can run a scan, so it uses a frame and a flow of its own in
    // place of the fixture's.
    test::BareScreen frame(*context, prompt, SearchMode::Basic);
    OpenFlow frameFlow(*context, prompt, &frame);
    frameFlow.setShellOpener([this](const std::string& path) {
        opened.push_back(path);
        return platform::ShellOpenResult{true, {}};
    });
    // Connects Stop with the flow: the frame tries to cancel an opening first, and asks about the
    // scan only if there was none.
    frame.setOpeningCanceller([&] { return frameFlow.cancelOpening(); });
    frame.show();

    // Ends the pretended scan below. It is atomic because the worker thread reads it while the
    // test thread writes it.
    std::atomic<bool> scanRelease{false};
    ASSERT_TRUE(frame.run([&] {
        while (!scanRelease) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }));
    // The opening waits on its worker, before a byte is written, until it is cancelled.
    std::atomic<bool> held{false};
    frameFlow.setWriteStartHook([&](save::SaveSession& session) {
        held = true;
        // The limit keeps a cancel that never arrives from hanging the test; the elapsed time
        // check after openRow then fails, as 10 seconds exceed 5.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!session.stopRequested && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    bool runningWhenStopped = false;
    // openRow does not return until the opening ends, so Stop has to come from a timer that the
    // event loop serves in the meantime.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Waits until the worker is inside the hook, so that Stop always meets an opening in
        // progress.
        if (!held) return;
        stopper.stop();
        // Read before the stop, because afterwards the opening may already be over.
        runningWhenStopped = frameFlow.opening();
        frame.requestStop();
    });
    stopper.start();

    const auto started = std::chrono::steady_clock::now();
    frameFlow.openRow(state, row("report.docx"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(runningWhenStopped);
    EXPECT_FALSE(frameFlow.opening());

    // Cut short, still opened.
    ASSERT_EQ(opened.size(), 1u);
    std::error_code ec;
    const auto copied = fsys::file_size(opened[0], ec);
    // A copy that cannot be measured counts as 0 bytes, which is also shorter than the full file.
    EXPECT_LT(ec ? 0 : copied, manifest.volumes.at(0).find("/report.docx")->size);
    // The scan was not touched.
    EXPECT_TRUE(prompt.asked().empty());
    EXPECT_TRUE(frame.scanRunning());
    EXPECT_FALSE(frame.stopping());
    EXPECT_FALSE(frame.scanStopRequested());

    // No opening now: Stop asks whether to stop the scan.
    prompt.answerNext(PromptAnswer::No);
    // The same call as from the timer, but with nothing to cancel it now leads to the question,
    // and No leaves the scan running.
    frame.requestStop();
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].text, app::msg::AskStop);
    EXPECT_TRUE(frame.scanRunning());

    // Lets the scan's loop finish. The wait keeps handling events, through which the frame learns
    // that its worker has ended.
    scanRelease = true;
    QTRY_VERIFY_WITH_TIMEOUT(frame.ended, 5000);
}

// Desktop openers played by scripts: each records what it was given.
struct ShellScripts {
    salvage::test::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::string log = dir.file("opened");

    // The path is written to the log before the body runs, so a script that refuses with an exit
    // code still leaves its record. The body decides the exit code.
    std::string opener(const std::string& name, const std::string& body) {
        const std::string script = dir.file(name);
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log << "'\n" << body << "\n";
        // A new file has no execute right, and without it the script could not be started as an
        // opener.
        fsys::permissions(script, fsys::perms::owner_all);
        return script;
    }
    std::vector<std::string> handedOver() const {
        std::vector<std::string> lines;
        // If no script ran, the log does not exist, the stream fails to open and the list stays
        // empty.
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(OpenFlowTest, AViewerThatStaysOpenDoesNotHoldTheWindow) {
    ShellScripts shell;
    // The viewer stays for 5 seconds and the limit below is 3, so waiting for it to end would fail
    // the test.
    const std::string viewer = shell.opener("viewer", "sleep 5");
    flow.setShellOpener([&](const std::string& path) { return platform::openInShell(path, viewer); });
    QSignalSpy busy(&flow, &OpenFlow::busyChanged);

    const auto started = std::chrono::steady_clock::now();
    flow.openRow(state, row("report.docx"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // Read without a wait, so the script must have noted the path by the time openRow returns.
    EXPECT_EQ(shell.handedOver(), std::vector<std::string>{flow.lastOpened()});
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_TRUE(screen.isEnabled());
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(OpenFlowTest, AFileNoProgramOpensIsSaidAndItsFolderOffered) {
    struct Case {
        const char* what;
        const char* fileOpener;    // script body; empty: no opener installed
        const char* folderOpener;  // the same for the folder
        PromptAnswer offerAnswer;
        std::vector<std::string> texts;  // every message after the offer
        int handedOver;                  // paths the scripts received
    };
    const std::string noProgram = "No program on this computer can open \"README.TXT\".";
    const std::string noOpener =
        "\"README.TXT\" cannot be opened: the desktop's opener (xdg-open) is not installed. Install xdg-utils, or "
        "open it from your file manager.";
    // An exit code other than 0 stands for a refusal. Where the file is refused and the offer
    // taken, both scripts get a path, which makes 2; a declined offer leaves 1; without openers
    // nothing is run and the count is 0.
    const Case cases[] = {
        {"refused, folder opens", "exit 3", "exit 0", PromptAnswer::Yes, {}, 2},
        {"refused, offer declined", "exit 3", "exit 0", PromptAnswer::No, {}, 1},
        {"refused, folder refused too", "exit 3", "exit 4", PromptAnswer::Yes, {"folder"}, 2},
        {"no opener at all", "", "", PromptAnswer::Yes, {"no opener folder"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScripts shell;
        // For an empty body the path names a file that is never created, which plays an opener
        // that is not installed.
        const std::string fileOpener =
            *c.fileOpener ? shell.opener("file-opener", c.fileOpener) : shell.dir.file("none");
        const std::string folderOpener =
            *c.folderOpener ? shell.opener("folder-opener", c.folderOpener) : shell.dir.file("none");
        // One handler serves the file and then its folder, and picks the script by what the path
        // is. It refers to variables of this pass, so it is set anew each time before openRow.
        flow.setShellOpener([&](const std::string& path) {
            return platform::openInShell(path, fsys::is_directory(path) ? folderOpener : fileOpener);
        });
        // Clears the messages of the previous case, so that the first one found below is this
        // case's offer.
        prompt.forget();
        prompt.answerNext(c.offerAnswer);
        flow.openRow(state, row("README.TXT"));

        const std::string copy = flow.lastOpened();
        const std::string folder = fsys::path(copy).parent_path().string();
        ASSERT_FALSE(prompt.asked().empty());
        const app::PromptRequest& offer = prompt.asked().front();
        // A script that refuses and an opener that is absent lead to different texts, as the user
        // can mend only the second by installing xdg-utils.
        EXPECT_EQ(offer.text, *c.fileOpener ? noProgram : noOpener);
        EXPECT_EQ(offer.buttons, app::PromptButtons::YesNo);
        EXPECT_EQ(offer.defaultAnswer, PromptAnswer::No);
        // The texts stand for Yes and No in that order, so the default answer No is the Cancel
        // button.
        EXPECT_EQ(offer.buttonTexts, (std::vector<std::string>{"Open Containing Folder", "Cancel"}));

        const std::vector<std::string> texts = prompt.texts();
        // Skips the offer itself; the check above has made sure that there is at least one
        // message.
        const std::vector<std::string> after(texts.begin() + 1, texts.end());
        std::vector<std::string> expected;
        for (const std::string& t : c.texts) {
            // The marks in the table are turned into full texts here because the folder's path is
            // known only after the opening.
            if (t == "folder")
                expected.push_back("The folder \"" + folder +
                                   "\" cannot be opened: no file manager is set up on this computer. Open it from a "
                                   "terminal or install a file manager.");
            else
                expected.push_back("The folder \"" + folder +
                                   "\" cannot be opened: the desktop's opener (xdg-open) is not installed. Install "
                                   "xdg-utils, or open it from your file manager.");
        }
        EXPECT_EQ(after, expected);
        const auto handed = shell.handedOver();
        // Fatal on a mismatch, because the lines below index into the list.
        ASSERT_EQ(handed.size(), static_cast<std::size_t>(c.handedOver));
        if (c.handedOver > 0) {
            EXPECT_EQ(handed[0], copy);
        }
        if (c.handedOver > 1) {
            // The order counts: the file is tried first, and its folder only after the offer is
            // accepted.
            EXPECT_EQ(handed[1], folder);
        }
    }
}

}  // namespace
}  // namespace salvage::gui
