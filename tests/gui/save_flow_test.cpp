// Saves from a Basic Search of the FAT32 fixture through the real dialogs:
// the Save Data dialog, the count dialog, the saving window with its worker,
// name conflicts and the completion dialog. The dialogs are answered by a
// driver that clicks them like a user; what was written is compared with
// the image's manifest.

#include "gui/save/save_flow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/prompt.h"
#include "app/save_commands.h"
#include "gui/fixture_volume.h"
#include "gui/recovered_files.h"
#include "gui/save/saving_dlg.h"
#include "gui/save_dialog_driver.h"
#include "results/check_state.h"
#include "save/file_writer.h"
#include "save/save_messages.h"
#include "save/save_outcome.h"
#include "search/basic/folder_contents.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
using app::PromptAnswer;
using test::DialogDriver;
using test::filesUnder;
using test::sha256Of;
using test::standsFor;

void screenshot(QWidget* widget, const char* name) {
    const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(widget->grab().save(folder + "/" + name));
}

struct SaveFlowTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    salvage::test::Manifest manifest;
    QWidget screen;
    SaveFlow flow{*context, prompt, &screen};
    std::vector<std::string> opened;
    fsys::path destination = dir.path() / "recovered";

    // The image the results come from: the FAT32 fixture unless a test says.
    virtual std::string imageName() const { return "fat32"; }
    virtual std::string fileSystem() const { return "FAT32"; }
    // The selection of the image's volume, attached as a disk.
    virtual search::BasicSelection attach() {
        return test::attachFixtureVolume(*context, manifest, imageName() + ".img", fileSystem());
    }

    void SetUp() override {
        manifest = salvage::test::loadManifest(imageName());
        search::startBasicScan(state, attach());
        ASSERT_TRUE(search::runBasicScan(context->reader, state));
        search::nameAllFolders(context->reader, state);

        flow.setHooks(SaveHooks{[this](QWidget*, const QString&) { return QString::fromStdString(destination); },
                                [this](const std::string& path) {
                                    opened.push_back(path);
                                    return platform::ShellOpenResult{true, {}};
                                }});
        screen.show();
    }
    void TearDown() override { context->reader.closeDevice(); }

    results::TreeItem item(const std::vector<std::string>& path) {
        const auto& tree = state.records.tree;
        results::TreeItem at = tree.firstItem();
        for (const auto& text : path) {
            at = tree.findChild(at, text);
            EXPECT_NE(at, results::kNoItem) << text;
        }
        return at;
    }
    void check(const std::vector<std::string>& path) { results::toggleCheck(state.records.tree, item(path)); }

    // The Save Data dialog: the destination typed in, OK.
    void chooseDestination(DialogDriver& driver) {
        driver.then("saveBrowse", [this](QWidget* d) {
            DialogDriver::type(d, "destinationEdit", QString::fromStdString(destination.string()));
            DialogDriver::click(d, "okButton");
        });
    }
    // The completion dialog, answered with OK; `open` leaves its box ticked.
    // Its text goes to `text` when given.
    static void confirmSaved(DialogDriver& driver, bool open = false, std::string* text = nullptr) {
        driver.then("openExportFolder", [open, text](QWidget* d) {
            if (text) *text = d->findChild<QLabel*>("completionLabel")->text().toStdString();
            DialogDriver::tick(d, "openFolderBox", open);
            DialogDriver::click(d, "okButton");
        });
    }

    // The manifest entry a written file (relative path) stands for.
    const salvage::test::ManifestEntry* entryOf(const std::string& written) {
        for (const auto& entry : manifest.volumes.at(0).entries) {
            if (!entry.folder && standsFor(written, entry.path.substr(1))) return &entry;
        }
        return nullptr;
    }

    // Every recoverable file of the manifest under `folder` ("/DCIM") is in
    // the destination at its path, with its bytes. Returns how many.
    int expectSavedUnder(const std::string& folder, const fsys::path& root) {
        const auto written = filesUnder(root);
        int compared = 0;
        for (const auto& entry : manifest.volumes.at(0).entries) {
            if (entry.folder || entry.overwritten || entry.path.rfind(folder + "/", 0) != 0) continue;
            std::string found;
            for (const auto& [path, size] : written)
                if (standsFor(path, entry.path.substr(1))) found = path;
            EXPECT_FALSE(found.empty()) << entry.path;
            if (found.empty()) continue;
            EXPECT_EQ(sha256Of((root / found).string()), entry.sha256) << entry.path;
            ++compared;
        }
        return compared;
    }
};

// What a save whose every file came out whole ends with: the success text,
// or, where the fixture's typed files of random bytes ("IMG_0001.JPG") fail
// their content check, only the counts of files saved whole and of files
// saved but damaged.
bool savedWithOnlyContentDamage(const std::string& completion) {
    if (completion == save::msg::Saved) return true;
    std::istringstream lines(completion);
    std::string line;
    bool damaged = false;
    // The counts, then the list of the files not whole.
    while (std::getline(lines, line) && !line.empty()) {
        if (line.ends_with(" saved but damaged"))
            damaged = true;
        else if (!line.ends_with(" saved whole"))
            return false;
    }
    return damaged;
}

TEST_F(SaveFlowTest, ACheckedFolderIsSavedWithItsPathAndItsFilesBytes) {
    check({"Documents"});
    check({"DCIM"});
    QSignalSpy busy(&flow, &SaveFlow::busyChanged);
    QSignalSpy status(&flow, &SaveFlow::statusTextChanged);
    DialogDriver driver;
    chooseDestination(driver);
    std::string completion;
    confirmSaved(driver, /*open=*/true, &completion);
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(prompt.asked().empty());
    EXPECT_TRUE(savedWithOnlyContentDamage(completion)) << completion;
    // Live and deleted files, in live and deleted folders.
    EXPECT_GE(expectSavedUnder("/Documents", destination), 7);
    EXPECT_GE(expectSavedUnder("/DCIM", destination), 4);
    // Nothing from unchecked folders or the root.
    EXPECT_FALSE(fsys::exists(destination / "My Music"));
    EXPECT_FALSE(fsys::exists(destination / "README.TXT"));
    EXPECT_FALSE(fsys::exists(destination / "kvsave"));

    const save::SaveSession& session = flow.lastSession();
    EXPECT_EQ(session.filesDone.load(), session.filesTotal.load());
    EXPECT_EQ(session.foldersDone.load(), session.foldersTotal.load());
    EXPECT_EQ(session.filesFailed.load(), 0u);
    EXPECT_EQ(filesUnder(destination).size(), session.filesTotal.load());
    // The completion dialog's open option opens the destination.
    EXPECT_EQ(opened, std::vector<std::string>{destination.string()});

    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    ASSERT_GE(status.count(), 2);
    EXPECT_EQ(status.first().at(0).toString().toStdString(), app::msg::Saving);
    EXPECT_EQ(status.last().at(0).toString().toStdString(), app::msg::SelectAndSave);
}

TEST_F(SaveFlowTest, NothingCheckedOrCancelledWritesNothing) {
    flow.saveTree(state);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{app::msg::NothingSelected});
    prompt.forget();

    check({"DCIM"});
    DialogDriver driver;
    driver.then("saveBrowse", [](QWidget* d) { DialogDriver::click(d, "cancelButton"); });
    QSignalSpy busy(&flow, &SaveFlow::busyChanged);
    flow.saveTree(state);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(prompt.asked().empty());
    EXPECT_FALSE(fsys::exists(destination));
    EXPECT_TRUE(flow.lastSession().destinationRoot.empty());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());
}

TEST_F(SaveFlowTest, AnUnusableDestinationKeepsTheSaveDataDialogOpen) {
    check({"My Music"});
    const fsys::path blocker = dir.path() / "a file";
    std::ofstream(blocker) << "not a folder";
    DialogDriver driver;
    // A folder below a file can be neither found nor made.
    driver.then("saveBrowse", [&](QWidget* d) {
        DialogDriver::type(d, "destinationEdit", QString::fromStdString((blocker / "sub").string()));
        DialogDriver::click(d, "okButton");
    });
    // Still open after the message: Browse fills the edit, OK takes it.
    driver.then("saveBrowse", [](QWidget* d) {
        DialogDriver::click(d, "browseButton");
        DialogDriver::click(d, "okButton");
    });
    confirmSaved(driver);
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{save::msg::InvalidDestination});
    EXPECT_EQ(flow.lastSession().destinationRoot, destination.string());
    EXPECT_EQ(expectSavedUnder("/My Music", destination), 2);
}

// A second save of the same selection into the same folder meets a conflict
// for every file, unless the answer is applied to all.
TEST_F(SaveFlowTest, SecondSaveMeetsNameConflicts) {
    struct Case {
        const char* link;
        bool applyToAll;
    };
    for (const Case c : {Case{"renameLink", true}, Case{"skipLink", true}, Case{"skipLink", false}}) {
        SCOPED_TRACE(std::string(c.link) + (c.applyToAll ? " for all" : " each"));
        fsys::remove_all(destination);
        if (state.records.tree.checkState(item({"DCIM"})) != results::CheckState::Checked) check({"DCIM"});
        {
            DialogDriver first;
            chooseDestination(first);
            std::string completion;
            confirmSaved(first, false, &completion);
            flow.saveTree(state);
            ASSERT_TRUE(first.finished());
            EXPECT_TRUE(savedWithOnlyContentDamage(completion)) << completion;
        }
        const auto before = filesUnder(destination);
        const std::uint64_t files = flow.lastSession().filesTotal;
        ASSERT_GE(files, 4u);
        ASSERT_EQ(before.size(), files);

        DialogDriver second;
        chooseDestination(second);
        std::vector<std::string> asked;
        const std::size_t dialogs = c.applyToAll ? 1 : files;
        for (std::size_t i = 0; i < dialogs; ++i) {
            second.then(
                "replaceDialog",
                [&, i](QWidget* d) {
                    const std::string existing = d->findChild<QLineEdit*>("existingEdit")->text().toStdString();
                    const std::string proposed = d->findChild<QLineEdit*>("newEdit")->text().toStdString();
                    asked.push_back(existing);
                    EXPECT_TRUE(fsys::exists(existing)) << existing;
                    // The first free rename: stem + " (2)" + extension.
                    const auto dot = existing.rfind('.');
                    EXPECT_EQ(proposed, existing.substr(0, dot) + " (2)" + existing.substr(dot));
                    if (i == 0 && c.applyToAll && std::string(c.link) == "renameLink") {
                        screenshot(d, "conflict_dialog.png");
                        auto* window = qobject_cast<QWidget*>(d->parent());
                        ASSERT_NE(window, nullptr);
                        screenshot(window, "saving_window.png");
                    }
                    DialogDriver::tick(d, "applyToAll", c.applyToAll);
                    DialogDriver::click(d, c.link);
                },
                // The saving window has shown the file in question.
                [](QWidget* d) {
                    auto* path = d->parent() ? d->parent()->findChild<QLabel*>("pathLabel") : nullptr;
                    return path && !path->text().isEmpty();
                });
        }
        std::string completion;
        confirmSaved(second, false, &completion);
        flow.saveTree(state);

        EXPECT_TRUE(second.finished());
        EXPECT_TRUE(second.unexpected().empty());
        EXPECT_EQ(asked.size(), dialogs);
        // Renamed copies are whole files; skipped ones are said to be skipped,
        // never that everything was saved.
        if (std::string(c.link) == "renameLink") {
            EXPECT_TRUE(savedWithOnlyContentDamage(completion)) << completion;
        } else {
            EXPECT_EQ(completion, std::to_string(files) + " files skipped (already existed)");
        }
        const auto after = filesUnder(destination);
        if (std::string(c.link) == "renameLink") {
            // Every file once more under its first free rename, nothing overwritten.
            EXPECT_EQ(after.size(), 2 * files);
            for (const auto& [path, size] : before) {
                const auto dot = path.rfind('.');
                const auto renamed = after.find(path.substr(0, dot) + " (2)" + path.substr(dot));
                ASSERT_NE(renamed, after.end()) << path;
                EXPECT_EQ(renamed->second, size) << path;
            }
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(flow.lastSession().filesDone.load(), files);
    }
}

// Stop while the worker waits on a conflict: the files written before stay
// whole, nothing after is written.
TEST_F(SaveFlowTest, StopKeepsWhatWasWritten) {
    check({"Documents"});
    {
        DialogDriver first;
        chooseDestination(first);
        confirmSaved(first);
        flow.saveTree(state);
        ASSERT_TRUE(first.finished());
    }
    const auto all = filesUnder(destination);
    const std::uint64_t total = flow.lastSession().filesTotal;
    ASSERT_GE(all.size(), 4u);
    // Keep one file of the folder the tree walk reaches first; the others
    // go again, so the save meets the kept one before the later folders.
    const auto& tree = state.records.tree;
    const auto children = tree.children(item({"Documents"}));
    ASSERT_GE(children.size(), 2u);
    const std::string firstFolder = "Documents/" + tree.text(children.front()) + "/";
    std::string kept;
    for (const auto& [path, size] : all) {
        if (kept.empty() && path.rfind(firstFolder, 0) == 0) kept = path;
    }
    ASSERT_FALSE(kept.empty()) << firstFolder;
    for (const auto& [path, size] : all) {
        if (path != kept) fsys::remove(destination / path);
    }

    DialogDriver driver;
    chooseDestination(driver);
    prompt.answerNext(PromptAnswer::Yes);  // "Do you want to stop saving?"
    driver.then(
        "replaceDialog",
        [](QWidget* d) {
            auto* window = qobject_cast<QWidget*>(d->parent());
            ASSERT_NE(window, nullptr);
            // Open Containing Folder and Stop in the saving window, then
            // Skip for the conflict.
            DialogDriver::click(window, "openFolderButton");
            DialogDriver::click(window, "stopButton");
            DialogDriver::click(d, "skipLink");
        },
        // The saving window shows the kept file's path.
        [&](QWidget* d) {
            auto* path = d->parent() ? d->parent()->findChild<QLabel*>("pathLabel") : nullptr;
            return path && path->text().replace(" /", "/").endsWith(QString::fromStdString("/" + kept));
        });
    std::string completion;
    confirmSaved(driver, false, &completion);
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{save::msg::AskStopSaving});
    // The kept file skipped, the rest never reached.
    const std::uint64_t notReached = total - flow.lastSession().filesDone;
    EXPECT_NE(completion.find("1 file skipped (already existed)\n" + std::to_string(notReached) +
                              (notReached == 1 ? " file" : " files") + " not written: the save had stopped"),
              std::string::npos)
        << completion;
    // The folder of the file being written.
    EXPECT_EQ(opened, std::vector<std::string>{(destination / kept).parent_path().string()});
    const save::SaveSession& session = flow.lastSession();
    EXPECT_TRUE(session.stopRequested.load());
    EXPECT_LT(session.filesDone.load(), total);
    const auto after = filesUnder(destination);
    // Every file written before the stop, plus the kept one; each whole.
    EXPECT_EQ(after.size(), session.filesDone.load());
    for (const auto& [path, size] : after) EXPECT_EQ(size, all.at(path)) << path;
    for (const auto& [path, size] : after) {
        const auto* entry = entryOf(path);
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(sha256Of((destination / path).string()), entry->sha256) << path;
    }
}

TEST_F(SaveFlowTest, ListRowsAreSavedAtTheTopOfTheDestination) {
    const auto rows = search::listFolderContents(context->reader, state, state.records.tree.firstItem()).rows;
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& name = rows[i][results::col::Name];
        if (name == "DCIM" || name == "README.TXT") selected.push_back(i);
    }
    ASSERT_EQ(selected.size(), 2u);
    DialogDriver driver;
    chooseDestination(driver);
    confirmSaved(driver);
    flow.saveRows(state, rows, selected);

    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(flow.lastSession().saveSource, save::SaveSource::ListSelection);
    EXPECT_EQ(sha256Of((destination / "README.TXT").string()), manifest.volumes.at(0).find("/README.TXT")->sha256);
    // Nothing else of the root folder.
    EXPECT_EQ(fsys::directory_iterator(destination) == fsys::directory_iterator(), false);
    for (const auto& entry : fsys::directory_iterator(destination)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "README.TXT" || name == "DCIM") << name;
    }
    EXPECT_GE(expectSavedUnder("/DCIM", destination), 4);
    EXPECT_EQ(filesUnder(destination).size(), flow.lastSession().filesTotal.load());
}

// A tmpfs mounted for one test, unmounted when it ends; `mounted` is false
// where mounting is not allowed.
struct SmallFileSystem {
    std::string at;
    bool mounted = false;
    SmallFileSystem(const fsys::path& folder, const char* size) : at(folder.string()) {
        fsys::create_directories(folder);
        mounted = salvage::test::runCommand("mount -t tmpfs -o size=" + std::string(size) + " tmpfs " +
                                            salvage::test::shellQuote(at) + " 2>/dev/null")
                      .exitCode == 0;
    }
    ~SmallFileSystem() {
        if (mounted) salvage::test::runCommand("umount " + salvage::test::shellQuote(at));
    }
};

// A destination too small for the selection: the user is warned before
// anything is written, may go on, and the end of the save says it did not
// complete, with the cut file set apart; no file left looks whole without
// being whole.
TEST_F(SaveFlowTest, AFullDestinationIsWarnedOfAndNeverReportedAsSaved) {
    const SmallFileSystem small(destination, "48k");
    if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    check({});                             // the root item: everything
    prompt.answerNext(PromptAnswer::Yes);  // save anyway
    DialogDriver driver;
    chooseDestination(driver);
    std::string completion;
    driver.then("openExportFolder", [&completion](QWidget* d) {
        completion = d->findChild<QLabel*>("completionLabel")->text().toStdString();
        screenshot(d, "save_incomplete.png");
        DialogDriver::tick(d, "openFolderBox", false);
        DialogDriver::click(d, "okButton");
    });
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    const auto texts = prompt.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("free"), std::string::npos) << texts[0];
    EXPECT_EQ(prompt.asked()[0].icon, app::PromptIcon::Warning);
    EXPECT_EQ(texts[1], save::msg::CannotSave);

    const save::SaveSession& session = flow.lastSession();
    EXPECT_TRUE(session.destinationFull.load());
    EXPECT_LT(session.filesWritten.load(), session.filesTotal.load());
    EXPECT_EQ(completion.find("successfully"), std::string::npos) << completion;
    // One line per outcome, adding up to the files ticked: those that fit
    // whole, the one cut short, the rest not written.
    const save::LedgerCounts counts = save::finalCounts(session);
    EXPECT_EQ(counts.total(), session.filesTotal.load());
    EXPECT_EQ(counts.of(save::FileOutcome::Whole) + counts.of(save::FileOutcome::Damaged), session.filesWritten.load());
    std::string lines;
    for (const auto& line : save::outcomeLines(counts)) lines += line + "\n";
    EXPECT_TRUE(completion.starts_with(lines)) << completion;
    EXPECT_NE(completion.find(" not written: the save had stopped\n"), std::string::npos) << completion;
    EXPECT_NE(completion.find("the destination drive is full\n"), std::string::npos) << completion;

    // Every file under its own name is whole; the one cut short is set apart.
    std::size_t whole = 0, cut = 0;
    for (const auto& [path, size] : filesUnder(destination)) {
        if (path.ends_with(save::kIncompleteSuffix)) {
            ++cut;
            continue;
        }
        const auto* entry = entryOf(path);
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(sha256Of((destination / path).string()), entry->sha256) << path;
        ++whole;
    }
    EXPECT_EQ(whole, session.filesWritten.load());
    EXPECT_EQ(cut, session.cutFiles().size());
    EXPECT_LE(cut, 1u);
}

// Two deleted files whose 8.3 names lost their first letter to the deletion
// mark come back under one name ("_1.BIN"). Saved together into an empty
// folder, both are kept, the later one numbered, and no conflict window is
// shown: it is for files that were there before the save.
struct StickSaveFlowTest : SaveFlowTest {
    std::string imageName() const override { return "fat32_stick"; }
};

TEST_F(StickSaveFlowTest, NamesThatClashWithinOneSaveNeverOverwriteEachOther) {
    check({"Reuse"});
    DialogDriver driver;
    chooseDestination(driver);
    confirmSaved(driver);
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(prompt.asked().empty());
    const auto saved = filesUnder(destination);
    EXPECT_TRUE(saved.contains("Reuse/_1.BIN"));
    EXPECT_TRUE(saved.contains("Reuse/_1 (2).BIN"));
    EXPECT_EQ(saved.size(), flow.lastSession().filesTotal.load());
    // The one whose clusters were not reused comes back whole, under one of the two names.
    const auto* b1 = manifest.volumes.at(0).find("/Reuse/B1.BIN");
    ASSERT_NE(b1, nullptr);
    const bool b1Whole = sha256Of((destination / "Reuse/_1.BIN").string()) == b1->sha256 ||
                         sha256Of((destination / "Reuse/_1 (2).BIN").string()) == b1->sha256;
    EXPECT_TRUE(b1Whole);
}

// An exFAT card image cut after 6,000 of its sectors, as an interrupted copy
// leaves it: the end of the save names every file that did not come out
// whole with why, beside the counts, and never says it saved successfully.
struct CutImageSaveFlowTest : SaveFlowTest {
    static constexpr std::uint64_t kKeptBytes = 6000 * 512;
    std::string imageName() const override { return "deep_exfat_bigdir"; }
    std::string fileSystem() const override { return "exFAT"; }
    search::BasicSelection attach() override {
        std::vector<std::uint8_t> bytes = salvage::test::readFile(salvage::test::fixturePath(imageName() + ".img"));
        bytes.resize(kKeptBytes);
        const std::string path = dir.file("cut.img");
        salvage::test::writeFile(path, bytes);
        return test::attachVolumeImage(*context, manifest, path, kKeptBytes, fileSystem());
    }
};

TEST_F(CutImageSaveFlowTest, TheEndOfTheSaveNamesEveryFileNotWholeWithWhy) {
    check({});  // the root item: everything
    DialogDriver driver;
    chooseDestination(driver);
    std::string completion;
    confirmSaved(driver, false, &completion);
    flow.saveTree(state);

    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(completion.find("successfully"), std::string::npos) << completion;
    const save::SaveSession& session = flow.lastSession();
    const save::LedgerCounts counts = save::finalCounts(session);
    EXPECT_EQ(counts.total(), session.filesTotal.load());
    EXPECT_EQ(counts.of(save::FileOutcome::Short), 1u);
    EXPECT_EQ(counts.of(save::FileOutcome::NotWritten), 8u);
    // The counts first, one line per outcome and reason.
    std::string lines;
    for (const auto& line : save::outcomeLines(counts)) lines += line + "\n";
    EXPECT_TRUE(completion.starts_with(lines)) << completion;
    EXPECT_NE(completion.find("1 file saved short: past the end of the volume\n"), std::string::npos) << completion;
    EXPECT_NE(completion.find("8 files not written: past the end of the volume\n"), std::string::npos) << completion;
    // Then each file that is not whole, by its path in the destination.
    EXPECT_NE(completion.find("\nNot saved whole:\n"), std::string::npos) << completion;
    EXPECT_NE(completion.find("\nDCIM/100CANON/IMG_0092.JPG.incomplete: saved short: past the end of the volume"),
              std::string::npos)
        << completion;
    // Ten by name, not written and cut short first; the damaged rest counted.
    const std::uint64_t notWhole = counts.total() - counts.of(save::FileOutcome::Whole);
    EXPECT_NE(completion.find("\n" + std::to_string(notWhole - 10) + " more files did not come out whole."),
              std::string::npos)
        << completion;
    for (int n = 93; n <= 100; ++n) {
        const std::string name = "DCIM/100CANON/IMG_" + std::string(n < 100 ? "00" : "0") + std::to_string(n) + ".JPG";
        EXPECT_NE(completion.find("\n" + name + ": not written: past the end of the volume"), std::string::npos)
            << name << "\n" << completion;
        EXPECT_FALSE(fsys::exists(destination / name)) << name;
    }
}

}  // namespace
}  // namespace salvage::gui
