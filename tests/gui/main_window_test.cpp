/*
 * Drives the program from start-up to its main window with real widgets and scripted answers in
 * place of message boxes. A temporary program folder with definition files is handed to
 * CSalvageApp::start, which gives back either an exit code or nullopt, and nullopt means a main
 * window is there to test. Context and prompt are shared by reference with the code under test, so
 * profile changes come before start or before a window is built, and answers are queued before the
 * close that asks for them. Two of the tests also save pictures of the window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "gui/salvage_app.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::PromptAnswer;

// A program folder with the definition files of the default profile.
std::string programIn(const std::filesystem::path& folder, bool withAdvanced = true) {
    // Leaving out QMTSigAdv.dll gives the folder that start-up refuses, with the other file still
    // in place.
    for (const char* name : {"QMTSig.dll", "QMTSigAdv.dll"}) {
        if (!withAdvanced && std::string(name) == "QMTSigAdv.dll") continue;
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before start-up reads it.
        std::ofstream(folder / name) << "definitions\n";
    }
    // This is only a path: no file named salvage is created. Start-up gets it as the program's own
    // path, and the file type registration test looks for it in the desktop entry.
    return (folder / "salvage").string();
}

// The three-mode profile: the program folders made here hold only the
// signature definition files.
std::unique_ptr<app::AppContext> freshContext() {
    // The registry has to start without disks of the test machine, because the image test expects
    // exactly one disk after attaching one.
    return std::make_unique<app::AppContext>(app::basicProfile(),
                                             std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
}

// Member order matters here: the application is built from the context and the prompt, so both
// stand before it and are destroyed after it. The folder comes first and outlives them all.
struct MainWindowTest : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<app::AppContext> context = freshContext();
    app::ScriptedPrompt prompt;
    CSalvageApp application{*context, prompt};

    // Brings the window to a state where it can be clicked. The checks are EXPECT and not ASSERT
    // because a fatal check returns without a value, which does not compile in a function that
    // returns a pointer.
    CSalvageDlg* startWindow(const std::vector<std::string>& args = {}) {
        EXPECT_EQ(application.start(args, programIn(dir.path())), std::nullopt);
        CSalvageDlg* window = application.mainWindow();
        window->show();
        // Showing is asynchronous on a window system, so the test waits for exposure before it
        // relies on visibility or sends input.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
};

TEST_F(MainWindowTest, ShowsTheTitleAndTheThreeModesOfTheDefaultProfile) {
    CSalvageDlg* window = startWindow();
    EXPECT_EQ(window->windowTitle(), "Salvage Data Recovery");
    auto* title = window->findChild<QLabel*>("productTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Salvage Data Recovery");

    for (SearchMode mode : {SearchMode::Basic, SearchMode::Deep, SearchMode::Signature}) {
        ASSERT_NE(window->modeButton(mode), nullptr) << static_cast<int>(mode);
        EXPECT_TRUE(window->modeButton(mode)->isVisible()) << static_cast<int>(mode);
    }
    // A mode that the profile leaves out has no button at all, not a hidden one.
    EXPECT_EQ(window->modeButton(SearchMode::Photo), nullptr);
    EXPECT_EQ(window->modeButton(SearchMode::Video), nullptr);
    // Caption labels are named after the number of their mode, so modeCaption5 belongs to
    // Signature and modeCaption1 to Basic.
    EXPECT_EQ(window->findChild<QLabel*>("modeCaption5")->text(), "Signature Search");
    EXPECT_EQ(window->findChild<QLabel*>("modesExplanation"), nullptr);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(MainWindowTest, ModeButtonAndCaptionChooseTheMode) {
    CSalvageDlg* window = startWindow();
    // A spy records signals from its creation on, so it has to exist before the first click.
    QSignalSpy chosen(window, &CSalvageDlg::modeChosen);
    QTest::mouseClick(window->modeButton(SearchMode::Deep), Qt::LeftButton);
    EXPECT_EQ(context->currentMode.load(), SearchMode::Deep);
    // The caption is a plain label, yet a click on it has to choose the mode just as its button
    // does.
    QTest::mouseClick(window->findChild<QLabel*>("modeCaption1"), Qt::LeftButton);
    EXPECT_EQ(context->currentMode.load(), SearchMode::Basic);
    ASSERT_EQ(chosen.count(), 2);
    // Second emission, first argument: the click on the caption came after the one on the button.
    EXPECT_EQ(chosen.at(1).at(0).value<SearchMode>(), SearchMode::Basic);
}

TEST_F(MainWindowTest, ClosingAsksAndNoKeepsTheWindowOpen) {
    CSalvageDlg* window = startWindow();
    // Escape and Enter never close it.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(prompt.asked().empty());

    // The answer is queued first because close() asks its question before it returns.
    prompt.answerNext(PromptAnswer::No);
    // QWidget::close() returns false when the close event is ignored, which is how a No shows up
    // here.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].text, "Do you want to exit from Salvage Data Recovery?");
    EXPECT_EQ(prompt.asked()[0].buttons, app::PromptButtons::YesNo);
    // With No as the default, an unthinking Enter in the question does not end the program.
    EXPECT_EQ(prompt.asked()[0].defaultAnswer, PromptAnswer::No);
    EXPECT_FALSE(window->exitConfirmed());

    prompt.answerNext(PromptAnswer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(window->exitConfirmed());
}

TEST_F(MainWindowTest, ExitDeletesOnlyTheTemporaryCopies) {
    CSalvageDlg* window = startWindow();
    test::TempDir temp;
    // One name has the form of a numbered copy and the other does not; both lie in the same
    // folder, so the deletion has to go by name.
    std::ofstream(temp.path() / "KVRC1.jpg") << "x";
    std::ofstream(temp.path() / "keep.txt") << "x";
    window->setTemporaryFolder(temp.path().string());
    prompt.answerNext(PromptAnswer::No);
    window->close();
    // A declined exit must leave the copies alone, since files opened from them may still be in
    // use.
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "KVRC1.jpg"));
    prompt.answerNext(PromptAnswer::Yes);
    window->close();
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "KVRC1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "keep.txt"));
}

TEST(StartUp, MissingThoroughDefinitionFileEndsBeforeTheWindow) {
    test::TempDir dir;
    auto context = freshContext();
    app::ScriptedPrompt prompt;
    CSalvageApp application(*context, prompt);
    // The exit code 0 is a value and differs from nullopt: start-up is over and the caller has
    // nothing to run.
    EXPECT_EQ(application.start({}, programIn(dir.path(), /*withAdvanced=*/false)), 0);
    EXPECT_EQ(application.mainWindow(), nullptr);
    ASSERT_EQ(prompt.asked().size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(prompt.asked()[0].text.rfind("Couldn't open source file: ", 0), 0u);
}

TEST(StartUp, PhotoDefinitionsLoadAndTheirRefusalsAreToldOnce) {
    test::TempDir dir;
    auto context = freshContext();
    // Set before start, which loads the photo definitions only as the profile asks for them.
    context->profile.photoModeEnabled = true;
    std::ofstream(dir.path() / "QMTExt2.dll")
        << "Extension : .JPG\nMaximum Size : 9\nHeader : FFD8\nHeader Offset : 1\nFooter :\nDescription : A\n"
        << "Extension : .PNG\nMaximum Size : 9\nHeader : 8950ZZ\nHeader Offset : 1\nFooter :\nDescription : B\n";
    std::ofstream(dir.path() / "QMTExt2Adv.dll") << "Extension : .GIF\n";
    app::ScriptedPrompt prompt;
    CSalvageApp application(*context, prompt);
    EXPECT_EQ(application.start({}, programIn(dir.path())), std::nullopt);
    // Refusals from two files are gathered into a single message, and start-up still reaches the
    // window.
    ASSERT_EQ(prompt.asked().size(), 1u);
    const std::string text = prompt.asked()[0].text;
    EXPECT_NE(text.find("QMTExt2.dll, line 9: "), std::string::npos) << text;
    EXPECT_NE(text.find("QMTExt2Adv.dll, line 1: "), std::string::npos) << text;
    EXPECT_EQ(prompt.asked()[0].icon, app::PromptIcon::Information);
    // The sound .JPG record is kept although the .PNG record after it in the same file is refused.
    EXPECT_EQ(context->definitions.photoGeneral.records.size(), 1u);
    EXPECT_NE(application.mainWindow(), nullptr);
}

TEST(StartUp, AttachesImagesAndKeepsTheLogPath) {
    test::TempDir dir;
    auto context = freshContext();
    app::ScriptedPrompt prompt;
    CSalvageApp application(*context, prompt);
    const std::string image = (dir.path() / "card.img").string();
    // 4096 zero bytes make eight sectors of 512 bytes, enough for an image without any content to
    // be attached.
    std::ofstream(image) << std::string(4096, '\0');
    const std::string missing = (dir.path() / "missing.img").string();
    // The last argument carries literal quotes and a space. It has no option before it, so it is
    // taken as the log path, and the quotes must be gone from the stored value.
    EXPECT_EQ(application.start({"--image", image, "--image", missing, "\"/tmp/my scan.KVL\""}, programIn(dir.path())),
              std::nullopt);
    const auto disks = context->registry->disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_TRUE(disks[0].isImage);
    EXPECT_EQ(context->pendingLogPath, "/tmp/my scan.KVL");
    ASSERT_EQ(prompt.asked().size(), 1u);  // the missing image is reported, start-up goes on
    EXPECT_NE(prompt.asked()[0].text.find("missing.img"), std::string::npos);
    EXPECT_NE(application.mainWindow(), nullptr);
}

// Start-up registers the scanning-log file type in the data folder; a folder
// that cannot be written costs one message and start-up goes on.
TEST_F(MainWindowTest, RegistersTheScanningLogTypeOrTellsWhyNot) {
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The test does not create this folder, so start-up has to make it together with its
    // applications subfolder.
    const std::filesystem::path home = dir.path() / "data";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
    startWindow();
    EXPECT_TRUE(prompt.asked().empty());
    const std::vector<std::uint8_t> bytes =
        test::readFile((home / "applications" / "salvage-scanning-log.desktop").string());
    const std::string desktop(bytes.begin(), bytes.end());
    EXPECT_NE(desktop.find((dir.path() / "salvage").string()), std::string::npos);

    // A second context and prompt keep the messages of the two start-ups apart.
    auto context2 = freshContext();
    app::ScriptedPrompt prompt2;
    CSalvageApp second(*context2, prompt2);
    // No folder can be made beneath a regular file, whatever rights the user has, so the
    // registration fails even for root.
    std::ofstream(dir.path() / "plain-file") << "x";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "plain-file").string()));
    EXPECT_EQ(second.start({}, programIn(dir.path())), std::nullopt);
    EXPECT_EQ(prompt2.texts(), std::vector<std::string>{app::msg::AssociationFailed});
    EXPECT_NE(second.mainWindow(), nullptr);
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(MainWindowTest, AboutShowsTheProjectVersion) {
    // The version the build description gives the project.
    std::ifstream lists(std::string(SALVAGE_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string text((std::istreambuf_iterator<char>(lists)), std::istreambuf_iterator<char>());
    std::smatch match;
    // Group 1 takes digits and dots: "project(Salvage VERSION 1.2.3" would give "1.2.3". The match
    // points into text, which therefore has to be a named string that lives as long as the match
    // is used.
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(project\(Salvage VERSION ([0-9.]+))")));

    CSalvageDlg* window = startWindow();
    // Drops whatever start-up may have said, so that the count below covers the About box alone.
    prompt.forget();
    QTest::mouseClick(window->aboutButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].caption, "About us");
    const std::string about = prompt.asked()[0].text;
    EXPECT_EQ(about.rfind(context->profile.productTitle + "\nVersion " + match[1].str() + "\n", 0), 0u) << about;
}

TEST_F(MainWindowTest, WritesAScreenshot) {
    CSalvageDlg* window = startWindow();
    // Runs the event loop for a moment so that pending layout and paint events are handled before
    // the window is grabbed.
    QTest::qWait(50);
    const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder is already there, so repeated runs work.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/main_window.png";
    ASSERT_TRUE(window->grab().save(file));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Each mode button shows its own picture, with the mode's caption under it;
// the signature mode's caption follows the profile's label. The window fits
// a 1024 x 600 screen without scrolling in each layout.
TEST(MainWindowPictures, EveryModeButtonShowsItsPictureAndCaption) {
    // The two flags and the label go into the profile; captions lists the buttons expected from
    // them. A null screenshot means that no picture is saved for the case.
    struct Case {
        const char* what;
        bool photo;
        bool video;
        std::string label;
        std::vector<std::pair<SearchMode, std::string>> captions;
        const char* screenshot;
    };
    const Case cases[] = {
        {"three modes",
         false,
         false,
         "Signature",
         {{SearchMode::Basic, "Basic Search"},
          {SearchMode::Deep, "Deep Search"},
          {SearchMode::Signature, "Signature Search"}},
         nullptr},
        {"five modes, own label",
         true,
         true,
         "Document",
         {{SearchMode::Basic, "Basic Search"},
          {SearchMode::Deep, "Deep Search"},
          {SearchMode::Photo, "Photo Search"},
          {SearchMode::Video, "Video Search"},
          {SearchMode::Signature, "Document Search"}},
         "main_window_five_modes.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = freshContext();
        // The window is built directly from the context, without CSalvageApp, so the profile has
        // to be complete before the constructor runs.
        context->profile.photoModeEnabled = c.photo;
        context->profile.videoModeEnabled = c.video;
        context->profile.signatureModeLabel = c.label;
        app::ScriptedPrompt prompt;
        CSalvageDlg window(*context, prompt);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        std::vector<QImage> pictures;
        for (const auto& [mode, caption] : c.captions) {
            SCOPED_TRACE(caption);
            QPushButton* button = window.modeButton(mode);
            ASSERT_NE(button, nullptr);
            ASSERT_FALSE(button->icon().isNull());
            // Rendered at the button's own icon size, so the pixels compared are those meant for
            // the screen.
            const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
            ASSERT_FALSE(picture.isNull());
            // Something is drawn: not every pixel is transparent.
            bool drawn = false;
            // Both loop conditions test drawn, so the scan ends at the first pixel that is not
            // fully transparent.
            for (int y = 0; y < picture.height() && !drawn; ++y)
                for (int x = 0; x < picture.width() && !drawn; ++x) drawn = qAlpha(picture.pixel(x, y)) > 0;
            EXPECT_TRUE(drawn);
            pictures.push_back(picture);

            auto* label = window.findChild<QLabel*>(QString("modeCaption%1").arg(static_cast<int>(mode)));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), caption);
            // The caption sits under its button.
            EXPECT_GE(label->mapTo(&window, QPoint(0, 0)).y(), button->mapTo(&window, QPoint(0, button->height())).y());
        }
        // No two modes share a picture.
        for (std::size_t i = 0; i < pictures.size(); ++i)
            for (std::size_t j = i + 1; j < pictures.size(); ++j) {
                // Since j starts above i, each pair is compared once: three pictures give 3
                // comparisons, five give 10. QImage compares contents here, not handles.
                EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
            }

        // The size the window chose for itself is checked first; after the resize below this would
        // say nothing.
        EXPECT_LE(window.width(), 1024);
        EXPECT_LE(window.height(), 600);
        window.resize(1024, 600);
        // A window system may apply a resize later, so the size is polled for up to two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(1024, 600), 2000);
        // Lets the layout settle at the new size, since scroll bars are shown or hidden as part of
        // it.
        QCoreApplication::processEvents();
        for (QScrollBar* bar : window.findChildren<QScrollBar*>()) {
            EXPECT_FALSE(bar->isVisible());
        }
        if (c.screenshot) {
            const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
            ASSERT_TRUE(QDir().mkpath(folder));
            EXPECT_TRUE(window.grab().save(folder + "/" + c.screenshot));
        }
    }
}

}  // namespace
}  // namespace salvage::gui
