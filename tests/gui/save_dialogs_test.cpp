// The save dialogs on their own: questions asked from a worker thread reach
// the user-interface thread and carry the answer back; the long-path dialog's
// answers; Cancel in the count dialog; keys that must not close a dialog.

#include <gtest/gtest.h>

#include <QCommandLinkButton>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/prompt.h"
#include "gui/save/qt_save_prompts.h"
#include "gui/save/save_browse.h"
#include "gui/save/saving_dlg.h"
#include "gui/save_dialog_driver.h"
#include "save/save_messages.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
using test::DialogDriver;

// Runs `ask` on a worker thread while the user-interface thread keeps its
// event loop going, as during a save.
template <typename Ask>
void askFromWorker(Ask ask) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ask();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
}

TEST(SaveDialogs, LongPathAnswersComeBackToTheWorker) {
    salvage::test::TempDir dir;
    app::ScriptedPrompt prompt;
    int browsed = 0;
    QString chosen;  // empty: the browser was cancelled
    QtSavePrompts prompts(prompt, [&](QWidget*, const QString& title) {
        EXPECT_EQ(title, "Select destination folder.");
        ++browsed;
        return chosen;
    });
    const std::string redirect = dir.file("elsewhere/new");

    save::LongPathReply reply;
    {
        DialogDriver driver;
        driver.then("destPathTooLong", [&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "Destination Path too long");
            EXPECT_EQ(d->findChild<QLineEdit*>("pathEdit")->text(), "/dest/very/long");
            // The third way is part of the dialog but never offered.
            auto* misc = d->findChild<QCommandLinkButton*>("miscellaneousLink");
            ASSERT_NE(misc, nullptr);
            EXPECT_FALSE(misc->isVisible());
            // A cancelled browser keeps the dialog open ...
            DialogDriver::click(d, "browseLink");
        });
        driver.then(
            "destPathTooLong",
            [&](QWidget* d) {
                // ... a chosen folder is made and taken, for all further items.
                chosen = QString::fromStdString(redirect);
                DialogDriver::tick(d, "forAll");
                DialogDriver::click(d, "browseLink");
            },
            [&](QWidget*) { return browsed == 1; });
        askFromWorker([&] { reply = prompts.askLongPath("/dest/very/long"); });
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(browsed, 2);
    EXPECT_EQ(reply.choice, save::LongPathReply::Choice::Browse);
    EXPECT_TRUE(reply.applyToAll);
    EXPECT_EQ(reply.folder, redirect + "/");
    EXPECT_TRUE(fsys::is_directory(redirect));

    // Ignore, and the close box, which counts as Ignore.
    DialogDriver again;  // the only driver now: no other closes its dialogs
    again.then("destPathTooLong", [](QWidget* d) { DialogDriver::click(d, "ignoreLink"); });
    again.then("destPathTooLong", [](QWidget* d) {
        DialogDriver::tick(d, "forAll");
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    });
    askFromWorker([&] { reply = prompts.askLongPath("/a"); });
    EXPECT_EQ(reply.choice, save::LongPathReply::Choice::Ignore);
    EXPECT_FALSE(reply.applyToAll);
    askFromWorker([&] { reply = prompts.askLongPath("/b"); });
    EXPECT_EQ(reply.choice, save::LongPathReply::Choice::Ignore);
    EXPECT_TRUE(reply.applyToAll);

    // Messages of the worker go through the program's prompt.
    askFromWorker([&] { prompts.showMessage(save::msg::CannotSave); });
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{save::msg::CannotSave});
}

TEST(SaveDialogs, ConflictEditedNameAndCancel) {
    app::ScriptedPrompt prompt;
    QtSavePrompts prompts(prompt, {});
    save::ConflictReply reply;
    DialogDriver driver;
    driver.then("replaceDialog", [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Rename, Replace or Skip File Confirmation");
        EXPECT_TRUE(d->findChild<QLineEdit*>("existingEdit")->isReadOnly());
        DialogDriver::type(d, "newEdit", "/dest/my own name.jpg");
        DialogDriver::click(d, "renameLink");
    });
    driver.then("replaceDialog", [](QWidget* d) { DialogDriver::click(d, "cancelLink"); });
    askFromWorker([&] { reply = prompts.askNameConflict("/dest/a.jpg", "/dest/a (2).jpg"); });
    EXPECT_EQ(reply.choice, save::ConflictReply::Choice::Rename);
    EXPECT_EQ(reply.newPath, "/dest/my own name.jpg");
    askFromWorker([&] { reply = prompts.askNameConflict("/dest/a.jpg", "/dest/a (2).jpg"); });
    EXPECT_EQ(reply.choice, save::ConflictReply::Choice::Cancel);
    EXPECT_TRUE(driver.finished());
}

TEST(SaveDialogs, CancelInTheCountDialogWritesNothing) {
    app::ScriptedPrompt prompt;
    QtSavePrompts prompts(prompt, {});
    save::SaveSession session;
    std::atomic<bool> saved{false};
    // A count that lasts until it is told to stop.
    CSavingDlg::Work work{[&] {
                              session.filesTotal = 3;
                              while (!session.stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          },
                          [&] { saved = true; }};
    CSavingDlg window(session, prompts, prompt, SaveHooks{}, work);
    DialogDriver driver;
    driver.then("saveCount", [](QWidget* d) { DialogDriver::click(d, "cancelButton"); });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_TRUE(window.countCancelled());
    EXPECT_FALSE(saved.load());
    EXPECT_TRUE(session.stopRequested.load());
    EXPECT_TRUE(prompt.asked().empty());
}

TEST(SaveDialogs, EscapeAndEnterDoNotCloseTheSaveDataDialog) {
    app::ScriptedPrompt prompt;
    CSaveBrowse dialog(prompt, {}, [](const std::string&) { return std::nullopt; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit*>("destinationEdit")->setFocus();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST(SaveDialogs, TheSaveDataDialogStartsAtTheLastDestination) {
    salvage::test::TempDir dir;
    const std::string chosen = dir.file("recovered");
    fsys::create_directories(chosen);
    app::ScriptedPrompt prompt;
    const auto accepts = [](const std::string&) { return std::optional<std::string>(); };
    const auto refuses = [](const std::string&) { return std::optional<std::string>("cannot be written"); };
    const auto shown = [&](CSaveBrowse::DestinationCheck check, const std::string& typed) {
        CSaveBrowse dialog(prompt, {}, check);
        const QString start = dialog.findChild<QLineEdit*>("destinationEdit")->text();
        if (!typed.empty()) {
            DialogDriver::type(&dialog, "destinationEdit", QString::fromStdString(typed));
            dialog.accept();
        }
        return start.toStdString();
    };

    shown(accepts, chosen);
    EXPECT_EQ(shown(accepts, ""), chosen);
    // A refused folder is not remembered.
    shown(refuses, dir.file("elsewhere"));
    EXPECT_EQ(shown(accepts, ""), chosen);
    // Kept in the settings of this run's configuration folder.
    EXPECT_TRUE(fsys::exists(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Salvage/salvage.conf"));
    // A folder that has gone (a drive taken away) is not offered again.
    fsys::remove(chosen);
    EXPECT_EQ(shown(accepts, ""), "");
}

}  // namespace
}  // namespace salvage::gui
