// Photo Search and the Video and signature screen as a user meets them, on
// a raw image holding photos, videos, music and documents between runs of
// junk: every photo comes back with a thumbnail, a file the codecs cannot
// read gets the stock picture, only the ticked types are written, Stop
// keeps what was written whole, a destination on the searched image is
// refused, and decoding a thumbnail never holds up the screen.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "app/app_context.h"
#include "app/carve_screen_texts.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/prompt.h"
#include "app/startup.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/drives/no_device_window.h"
#include "gui/photo/raw_search_screen.h"
#include "gui/photo/thumbnail_loader.h"
#include "gui/save_dialog_driver.h"
#include "gui/screenshot.h"
#include "gui/signature/sig_duplicate_screen.h"
#include "gui/widgets/sector_range_fields.h"
#include "save/save_messages.h"
#include "search/signature/definitions/photo_definitions.h"
#include "support/carve_sample_image.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;
namespace sig = search::signature;

// Pictures among the samples that the desktop's codecs read.
const std::set<std::string> kDecodablePictures = {"baseline.jpg", "exif_thumbnail.jpg", "progressive.jpg",
                                                  "restart.jpg",  "sample.png",         "sample.bmp",
                                                  "animated.gif", "frame1.gif"};

// A double click as the mouse makes it: press and release, then the
// second press.
void doubleClick(QWidget* viewport, QPoint at) {
    // Sent to the viewport, where an item view takes its mouse input; the point is in viewport
    // coordinates, as visualItemRect returns them.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

// Keeps root in front of each path, so the result can be compared directly with the paths of
// carved files. A missing root gives an empty set, where the directory iterator would throw.
std::set<std::string> filesUnder(const fsys::path& root) {
    std::set<std::string> out;
    if (!fsys::exists(root)) return out;
    for (const auto& e : fsys::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(e.path().string());
    return out;
}

// Shared ground for both carving screens over a generated image whose layout tells which sample
// starts at which sector. A test calls open, then toOptions, then search; each step expects the
// page the one before it left. The prompt is scripted and the shell hook records paths, so
// messages and opened files can be checked without a user.
struct CarveScreenTest : ::testing::Test {
    // Declared first because the image and the destination are made inside it, and therefore
    // destroyed last, after the context that uses the image.
    salvage::test::TempDir dir;
    salvage::test::CarveSampleLayout layout = salvage::test::makeCarveSampleImage(dir);
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    std::vector<std::string> opened;
    std::string dest = dir.file("dest");

    void SetUp() override {
        Error error;
        // The tests select disk 0, so they count on this image being the registry's first disk.
        ASSERT_GE(context->registry->attachImage(layout.image, &error), 0) << error;
        context->programFolder = SALVAGE_BIN_DIR;
        context->programBaseName = "salvage";
        const auto& files = context->profile.definitionFiles;
        sig::loadPhotoDefinitions(app::definitionFilePath(context->programFolder, files[0]), sig::PhotoPass::General,
                                  context->definitions);
        sig::loadPhotoDefinitions(app::definitionFilePath(context->programFolder, files[1]), sig::PhotoPass::Advance,
                                  context->definitions);
        // The load calls above are not checked themselves; this stops the test early when no
        // general definitions arrived, rather than letting a search find nothing.
        ASSERT_FALSE(context->definitions.photoGeneral.records.empty());
        // Must exist before the search starts, since "Next" refuses a folder that is not there.
        fsys::create_directory(dest);
    }
    // Closes the device while context and the temporary folder still exist; the screen, local to
    // the test body, is already gone.
    void TearDown() override { context->reader.closeDevice(); }

    // The mode arguments are passed on to the constructor: none for CRawSearch, a SearchMode for
    // CSigDuplicate.
    template <class Screen, class... Mode>
    std::unique_ptr<Screen> open(Mode... mode) {
        auto screen = std::make_unique<Screen>(*context, prompt, mode...);
        screen->resize(1024, 640);
        SaveHooks hooks;
        hooks.chooseFolder = [this](QWidget*, const QString&) { return QString::fromStdString(dest); };
        hooks.openInShell = [this](const std::string& path) {
            opened.push_back(path);
            return platform::ShellOpenResult{};
        };
        screen->setSaveHooks(hooks);
        // The spy is set up ahead of initialise so that an early signal is not missed; wait alone
        // would time out if the list had already arrived.
        QSignalSpy listed(screen.get(), &CarveScreen::drivesListed);
        screen->initialise();
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        EXPECT_TRUE(listed.count() > 0 || listed.wait(5000));
        return screen;
    }

    // The image's disk selected, "Next" to the destination page.
    void toOptions(CarveScreen& screen) {
        const storage::DriveTree& tree = screen.drivePanel()->driveState().tree;
        screen.drivePanel()->tree()->selectDriveItem(tree.findDiskItem(0, tree.physicalDrives()));
        QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
        // Checked straight after the click, as the simulated click is handled before mouseClick
        // returns. The prompt texts show which message kept the page from changing.
        ASSERT_EQ(screen.page(), CarveScreen::OptionsPage) << ::testing::PrintToString(prompt.texts());
    }

    // "Next" on the destination page with `folder`, to the end of the search.
    void search(CarveScreen& screen, const std::string& folder) {
        // Needs the destination page open, so toOptions comes first. The folder is passed in as
        // text, just as a user would type it.
        screen.destinationEdit()->setText(QString::fromStdString(folder));
        QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
        ASSERT_EQ(screen.page(), CarveScreen::SearchPage) << ::testing::PrintToString(prompt.texts());
        // Waits for three things together: results shown, scan ended, no stop in progress. Waiting
        // runs the event loop, which lets the screen take in what the search reports.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen.state() == app::ScreenState::Results && !screen.scanRunning() && !screen.stopping(); },
            30000));
    }

    // Every thumbnail decoded (or given the stock picture).
    static void waitForThumbnails(CRawSearch& screen) {
        // The item count is read again on each poll, so items added meanwhile are waited for too.
        // An empty view passes at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < screen.thumbnailView()->count(); ++i)
                    if (screen.thumbnailView()->item(i)->data(CRawSearch::kPictureRole).toInt() == CRawSearch::Decoding)
                        return false;
                return true;
            },
            10000));
    }

    // Identifies a carved file by its start sector. An empty result means no sample was placed
    // there, so the file came out of junk.
    std::string sampleOf(const sig::CarvedFile& f) const {
        const auto at = layout.sampleAt.find(f.startSector);
        return at == layout.sampleAt.end() ? std::string() : at->second;
    }
    // Compares the whole contents, so a file carved too short or with extra bytes at its end does
    // not pass.
    bool sameAsSample(const sig::CarvedFile& f) const {
        return salvage::test::readFile(f.path) ==
               salvage::test::readFile((salvage::test::carveSamplesFolder() / sampleOf(f)).string());
    }
};

TEST_F(CarveScreenTest, PhotoSearchFindsEveryPhotoWithAThumbnailAndOpensIt) {
    auto screen = open<CRawSearch>();
    EXPECT_EQ(screen->page(), CarveScreen::DrivePage);
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::driveSelectionHint(false, true));
    // The disk selected: its range under the drive tree.
    const storage::DriveTree& tree = screen->drivePanel()->driveState().tree;
    screen->drivePanel()->tree()->selectDriveItem(tree.findDiskItem(0, tree.physicalDrives()));
    EXPECT_TRUE(screen->rangeFields()->isVisible());
    EXPECT_EQ(screen->rangeFields()->startText(), "0");
    // The end is the image size in sectors of 512 bytes: an image of 1,048,576 bytes would show
    // 2048.
    EXPECT_EQ(screen->rangeFields()->endText(), std::to_string(fsys::file_size(layout.image) / 512));
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "photo_search_1_drive.png"));

    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    QTreeWidget* info = screen->informationList();
    ASSERT_EQ(info->topLevelItemCount(), 4);
    EXPECT_EQ(info->topLevelItem(0)->text(1), "Photo Search");
    EXPECT_EQ(info->topLevelItem(1)->text(0), "2. Start Sector : ");
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::destinationPageStatus("salvage", "Photo"));
    // The destination's label names this program.
    bool labelNamesProgram = false;
    // One label that matches both the start and the end of the text is enough, hence the
    // collecting over the loop.
    for (const QLabel* label : screen->findChildren<QLabel*>())
        labelNamesProgram |= label->text().startsWith("Browse path") &&
                             label->text().endsWith(QString::fromStdString(" by " + context->profile.productTitle));
    EXPECT_TRUE(labelNamesProgram);
    screen->destinationEdit()->setText(QString::fromStdString(dest));
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "photo_search_2_destination.png"));

    ASSERT_NO_FATAL_FAILURE(search(*screen, dest));
    ASSERT_NO_FATAL_FAILURE(waitForThumbnails(*screen));
    // Each mode writes to a folder of its own below the destination; the signature and video tests
    // expect theirs beside this one.
    EXPECT_EQ(screen->outputRoot(), fsys::path(dest) / "salvage" / "Photo Search");
    EXPECT_EQ(prompt.texts().back(), app::completionText(SearchMode::Photo, true, false));
    EXPECT_EQ(screen->statusLine()->text().toStdString(), app::msg::ViewRecovered);

    // One thumbnail per carved file; every decodable photo of the image is
    // there, whole, with its picture.
    const auto& files = screen->reportedFiles();
    QListWidget* view = screen->thumbnailView();
    // Items and reported files stand in the same order, which lets the loop below pair them by
    // index.
    ASSERT_EQ(view->count(), static_cast<int>(files.size()));
    std::set<std::string> found;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sig::CarvedFile& f = files[i].file;
        const std::string sample = sampleOf(f);
        ASSERT_FALSE(sample.empty()) << "a file from junk at sector " << f.startSector;
        QListWidgetItem* item = view->item(static_cast<int>(i));
        EXPECT_TRUE(item->text().startsWith(QString::fromStdString(f.name))) << f.name;
        EXPECT_EQ(item->data(CRawSearch::kPathRole).toString().toStdString(), f.path);
        // Two steps up from the file, past its name and its type folder: General/JPG/GNDR00001.JPG
        // leads to General.
        EXPECT_EQ(fsys::path(f.path).parent_path().parent_path(), screen->outputRoot() / "General");
        // Files the codecs may not read have had their name, path and folder checked by now; the
        // picture and content checks below are for the decodable ones.
        if (!kDecodablePictures.contains(sample)) continue;
        found.insert(sample);
        EXPECT_EQ(f.end, sig::CarveEnd::Format) << sample;
        EXPECT_TRUE(sameAsSample(f)) << sample;
        EXPECT_EQ(item->data(CRawSearch::kPictureRole).toInt(), CRawSearch::Picture) << sample;
        EXPECT_TRUE(item->text().endsWith(QString::fromStdString(app::carveEndShortText(sig::CarveEnd::Format))));
    }
    // Comparing the sets shows that no decodable sample was missed, which the checks inside the
    // loop cannot tell.
    EXPECT_EQ(found, kDecodablePictures);
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "photo_search_3_thumbnails.png"));

    // A double click opens the file; "Open Containing Folder" the mode's folder.
    QListWidgetItem* first = view->item(0);
    // Scrolled into view first, because the click goes to the item's place in the visible area,
    // and that is known only after the delayed layout.
    view->scrollToItem(first);
    QTest::qWait(20);  // the view lays its items out later
    doubleClick(view->viewport(), view->visualItemRect(first).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], files[0].file.path);
    QTest::mouseClick(screen->openFolderButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    // The hook appends, so the photo opened before is still entry 0 and the folder is entry 1.
    EXPECT_EQ(opened[1], screen->outputRoot().string());

    // Back page by page: the view empties, then the information list.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(screen->page(), CarveScreen::OptionsPage);
    // Going back drops the items, so a second search from the destination page starts with an
    // empty view.
    EXPECT_EQ(view->count(), 0);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(screen->page(), CarveScreen::DrivePage);
    EXPECT_EQ(info->topLevelItemCount(), 0);
    EXPECT_TRUE(screen->destinationEdit()->text().isEmpty());
}

// The first half of a JPEG, cut where the next file starts, and a file
// with a JPEG header over junk: neither stalls nor breaks the view; what
// cannot be read gets the stock picture.
TEST_F(CarveScreenTest, DamagedPicturesGetTheStockPicture) {
    auto screen = open<CRawSearch>();
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    ASSERT_NO_FATAL_FAILURE(search(*screen, dest));
    ASSERT_NO_FATAL_FAILURE(waitForThumbnails(*screen));
    const auto& files = screen->reportedFiles();
    // Proves that the cut sample was met at all; otherwise the loop could pass without checking
    // anything.
    bool truncatedSeen = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (sampleOf(files[i].file) != salvage::test::kTruncatedSample) continue;
        truncatedSeen = true;
        EXPECT_NE(files[i].file.end, sig::CarveEnd::Format);
        QListWidgetItem* item = screen->thumbnailView()->item(static_cast<int>(i));
        // Either a picture or the stock picture is accepted, since a codec may still draw the part
        // of a cut JPEG that is there. What matters is that decoding ended.
        EXPECT_NE(item->data(CRawSearch::kPictureRole).toInt(), CRawSearch::Decoding);
        EXPECT_TRUE(item->text().endsWith(QString::fromStdString(app::carveEndShortText(files[i].file.end))));
    }
    EXPECT_TRUE(truncatedSeen);

    // Headers without a picture behind them.
    std::vector<std::uint8_t> damaged = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    // A fixed seed gives the same junk on each run. Unsigned arithmetic wraps, and the top byte is
    // kept: the first step gives x = 3429651764, whose top byte is 0xCC. The file is filled up to
    // 4096 bytes.
    std::uint32_t x = 7;
    while (damaged.size() < 4096) damaged.push_back(static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24));
    salvage::test::writeFile(dir.file("GNDR09999.JPG"), damaged);
    // A complete eight-byte PNG signature, then three bytes, one too few even for the length field
    // of the first chunk.
    salvage::test::writeFile(dir.file("GNDR09998.PNG"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0});
    // Earlier items stay in the view, so the two new ones are found at before and before + 1.
    const int before = screen->thumbnailView()->count();
    for (const char* name : {"GNDR09999.JPG", "GNDR09998.PNG"}) {
        sig::CarvedFile f;
        f.name = name;
        f.path = dir.file(name);
        f.end = sig::CarveEnd::NextHeader;
        // Handed to the screen directly, which tests the view without a search having to find such
        // files. The paths are real, so the decoder does open them.
        screen->reportCarvedFile({f, sig::CarvePassKind::General});
    }
    ASSERT_NO_FATAL_FAILURE(waitForThumbnails(*screen));
    ASSERT_EQ(screen->thumbnailView()->count(), before + 2);
    for (int i = before; i < before + 2; ++i) {
        QListWidgetItem* item = screen->thumbnailView()->item(i);
        EXPECT_EQ(item->data(CRawSearch::kPictureRole).toInt(), CRawSearch::Placeholder) << i;
        // Images of different pixel formats compare as unequal, so the icon is converted to RGB32
        // before it is set against the stock picture.
        EXPECT_EQ(
            item->icon().pixmap(kThumbnailWidth, kThumbnailHeight).toImage().convertToFormat(QImage::Format_RGB32),
            screen->placeholder());
    }
}

TEST(Thumbnail, PictureIsScaledIntoTheBoxCentredOnWhite) {
    // `drawn` is the size expected inside a box of 110 by 80 with the proportions kept. A picture
    // of 220 by 80 is halved to 110 by 40, while 11 by 8 grows tenfold.
    struct Case {
        QSize picture, drawn;
    } cases[] = {
        {{220, 80}, {110, 40}},  // wide: white bands above and below
        {{40, 80}, {40, 80}},    // tall: bands left and right
        {{11, 8}, {110, 80}},    // small pictures grow
        {{110, 80}, {110, 80}},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        // Black on the white background, so the colour of one pixel tells whether it lies inside
        // the picture.
        picture.fill(Qt::black);
        const QImage thumb = fitThumbnail(picture);
        ASSERT_EQ(thumb.size(), QSize(kThumbnailWidth, kThumbnailHeight));
        // Centring splits the spare room evenly: the 40 wide picture leaves 70, so left is 35,
        // pixel 34 must be white and pixel 35 black.
        const int left = (kThumbnailWidth - c.drawn.width()) / 2;
        const int top = (kThumbnailHeight - c.drawn.height()) / 2;
        EXPECT_EQ(thumb.pixelColor(left + c.drawn.width() / 2, top + c.drawn.height() / 2), QColor(Qt::black));
        // Without a band above, top - 1 would lie outside the image. For the wide case top is 20,
        // so row 19 is white, row 20 black and row 60 white again.
        if (top > 0) {
            EXPECT_EQ(thumb.pixelColor(kThumbnailWidth / 2, top - 1), QColor(Qt::white)) << c.picture.width();
            EXPECT_EQ(thumb.pixelColor(kThumbnailWidth / 2, top), QColor(Qt::black)) << c.picture.width();
            EXPECT_EQ(thumb.pixelColor(kThumbnailWidth / 2, top + c.drawn.height()), QColor(Qt::white));
        }
        if (left > 0) {
            EXPECT_EQ(thumb.pixelColor(left - 1, kThumbnailHeight / 2), QColor(Qt::white));
            EXPECT_EQ(thumb.pixelColor(left, kThumbnailHeight / 2), QColor(Qt::black));
        }
    }
    // No picture in, no picture out: a null image is not turned into a white box, and a file that
    // cannot be opened gives null as well.
    EXPECT_TRUE(fitThumbnail(QImage()).isNull());
    EXPECT_TRUE(decodeThumbnail("/nonexistent/GNDR00001.JPG").isNull());
}

// A decoder that does not return until released: the search ends, the
// screen's timers keep firing and its buttons answer meanwhile.
TEST_F(CarveScreenTest, DecodingAThumbnailDoesNotHoldTheScreen) {
    auto screen = open<CRawSearch>();
    std::atomic<bool> release{false};
    std::atomic<int> decoding{0};
    // Replaced before the search so that the first photo already meets the held decoder. The flag
    // and the counter are atomic because decoding runs beside the test's own thread.
    screen->thumbnails()->setDecoder([&](const QString& path) {
        ++decoding;
        while (!release) QThread::msleep(5);
        return decodeThumbnail(path);
    });
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    // Passing this already shows that the search reaches its results while a picture is stuck in
    // the decoder.
    ASSERT_NO_FATAL_FAILURE(search(*screen, dest));
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoding > 0; }, 5000));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QTest::qWait(300);
    // 300 ms with a 10 ms timer allow about 30 ticks. Asking for 10 leaves room for a slow
    // machine, yet a blocked event loop would fall short.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(decoding.load(), 1);  // still held in the first picture
    EXPECT_EQ(screen->thumbnailView()->item(0)->data(CRawSearch::kPictureRole).toInt(), CRawSearch::Decoding);
    // A click must get through while the decoder is still held, so this comes before the release.
    QTest::mouseClick(screen->openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
    release = true;
    ASSERT_NO_FATAL_FAILURE(waitForThumbnails(*screen));
    EXPECT_EQ(screen->thumbnailView()->item(0)->data(CRawSearch::kPictureRole).toInt(), CRawSearch::Picture);
}

// The 2001st file empties the view behind the clearing window and becomes
// its first item; the files themselves stay.
TEST_F(CarveScreenTest, TheViewIsClearedAfterEvery2000Files) {
    auto photo = open<CRawSearch>();
    // The files reported below do not exist on disk; an empty picture for each spares 2000
    // attempts at opening them.
    photo->thumbnails()->setDecoder([](const QString&) { return QImage(); });
    auto signature = open<CSigDuplicate>(SearchMode::Signature);
    // Lets one set of checks run over two different views: the count and the text of an item are
    // read through functions, as one screen has a list and the other a tree.
    struct Case {
        CarveScreen* screen;
        std::function<int()> count;
        std::function<QString(int)> text;
        const char* note;
    } cases[] = {
        {photo.get(), [&] { return photo->thumbnailView()->count(); },
         [&](int i) { return photo->thumbnailView()->item(i)->text(); }, app::msg::PreviewClearNote},
        {signature.get(), [&] { return signature->fileList()->topLevelItemCount(); },
         [&](int i) { return signature->fileList()->topLevelItem(i)->text(0); }, app::msg::FileListClearNote},
    };
    for (const Case& c : cases) {
        // Shortened so that the clearing window closes well within the wait further down.
        c.screen->setClearingPause(50);
        const auto report = [&](int n) {
            sig::CarvedFile f;
            f.name = "GNDR" + std::to_string(n) + ".JPG";
            f.path = dir.file(f.name);
            f.extension = "JPG";
            c.screen->reportCarvedFile({f, sig::CarvePassKind::General});
        };
        // Exactly 2000 files still fit, so neither the count nor the note may change until the
        // next one arrives.
        for (int n = 1; n <= 2000; ++n) report(n);
        EXPECT_EQ(c.count(), 2000);
        // Asks for the label's own hidden flag. isVisible would also be false when a parent is not
        // shown, and these screens never left their first page.
        EXPECT_TRUE(c.screen->clearingNoteLabel()->isHidden());
        report(2001);
        // Expected right after the call, so the window has to open within the report itself.
        ASSERT_NE(c.screen->clearingWindow(), nullptr);
        EXPECT_NE(c.screen->clearingWindow()->findChild<QLabel*>(), nullptr);
        EXPECT_FALSE(c.screen->clearingNoteLabel()->isHidden());
        EXPECT_EQ(c.screen->clearingNoteLabel()->text(), c.note);
        report(2002);  // while the window is on show: held back
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->clearingWindow() == nullptr; }, 5000));
        // The old 2000 are gone, and the two left are the file that caused the clearing and the
        // one held back, in the order they were reported.
        ASSERT_EQ(c.count(), 2);
        EXPECT_TRUE(c.text(0).startsWith("GNDR2001.JPG"));
        EXPECT_TRUE(c.text(1).startsWith("GNDR2002.JPG"));
    }
}

TEST_F(CarveScreenTest, TheSignatureScreenWritesOnlyTheTickedTypes) {
    auto screen = open<CSigDuplicate>(SearchMode::Signature);
    EXPECT_EQ(screen->windowTitle().toStdString(), context->profile.productTitle);
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    EXPECT_EQ(screen->modeLabel()->text(), "Recovery Mode: Signature Search");
    QTreeWidget* extensions = screen->extensionList();
    ASSERT_GT(extensions->topLevelItemCount(), 5);
    QTreeWidgetItem* pdf = nullptr;
    for (int i = 0; i < extensions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = extensions->topLevelItem(i);
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        // Strictly less than the row before: the list is sorted and no type appears twice.
        if (i > 0) {
            EXPECT_LT(extensions->topLevelItem(i - 1)->text(0), row->text(0));
        }
        if (row->text(0) == "PDF") pdf = row;
    }
    ASSERT_NE(pdf, nullptr);
    screen->destinationEdit()->setText(QString::fromStdString(dest));
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "signature_extensions.png"));

    // Nothing ticked: the page stays.
    QTest::mouseClick(screen->uncheckAllButton(), Qt::LeftButton);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts().back(), app::msg::SelectExtension);
    EXPECT_EQ(screen->page(), CarveScreen::OptionsPage);

    pdf->setCheckState(0, Qt::Checked);
    ASSERT_NO_FATAL_FAILURE(search(*screen, dest));
    EXPECT_EQ(screen->outputRoot(), fsys::path(dest) / "salvage" / "Signature Search");
    // Read from disk rather than from the screen, so a file of an unticked type would show up even
    // if it was not reported.
    std::set<std::string> written = filesUnder(screen->outputRoot());
    // Beside the carved files, the page of what was found.
    EXPECT_EQ(written.erase((screen->outputRoot() / "report.html").string()), 1u);
    ASSERT_FALSE(written.empty());
    for (const std::string& path : written) EXPECT_EQ(fsys::path(path).extension(), ".PDF") << path;
    // Types left unticked get no row here, and the count shown must agree with the files on disk.
    ASSERT_EQ(screen->typeList()->topLevelItemCount(), 1);
    EXPECT_EQ(screen->typeList()->topLevelItem(0)->text(0), "PDF");
    EXPECT_EQ(screen->typeList()->topLevelItem(0)->text(1).toULongLong(), written.size());
    EXPECT_EQ(screen->fileList()->topLevelItemCount(), static_cast<int>(written.size()));
    for (const ReportedFile& f : screen->reportedFiles()) {
        EXPECT_EQ(sampleOf(f.file), "sample.pdf");
        EXPECT_TRUE(sameAsSample(f.file));
    }
}

// Every type, with the thorough pass: the type list counts each type once
// over both passes, the file list shows each file's end, and a double
// click on a thorough file opens it under "Omitted".
TEST_F(CarveScreenTest, TheSignatureScreenCountsPerTypeOverBothPasses) {
    auto screen = open<CSigDuplicate>(SearchMode::Signature);
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    // Has to be ticked on the destination page, before search presses "Next".
    screen->thoroughCheck()->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(search(*screen, dest));
    const auto& files = screen->reportedFiles();
    QTreeWidget* list = screen->fileList();
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(files.size()));
    std::map<std::string, int> perType;
    // Becomes the index of the first thorough file; -1 means none was found, which is checked
    // before it is used as a row.
    int thorough = -1;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ++perType[files[i].file.extension];
        EXPECT_EQ(list->topLevelItem(static_cast<int>(i))->text(CSigDuplicate::FileEnd).toStdString(),
                  app::carveEndShortText(files[i].file.end));
        if (files[i].pass == sig::CarvePassKind::Thorough && thorough < 0) thorough = static_cast<int>(i);
    }
    QTreeWidget* types = screen->typeList();
    int typesFound = 0;
    for (int i = 0; i < types->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = types->topLevelItem(i);
        // A type with a row but no files counts as 0, so rows that stayed empty are checked too.
        const auto it = perType.find(row->text(0).toStdString());
        const int count = it == perType.end() ? 0 : it->second;
        EXPECT_EQ(row->text(CSigDuplicate::FilesFound).toInt(), count) << row->text(0).toStdString();
        // The tint must be there exactly when the type has files, so both a missing and a needless
        // one fail.
        EXPECT_EQ(row->background(0).color() == QColor(0xFA, 0xF0, 0xE6), count > 0);
        if (count > 0) ++typesFound;
    }
    std::set<std::string> listed;
    for (int i = 0; i < types->topLevelItemCount(); ++i) listed.insert(types->topLevelItem(i)->text(0).toStdString());
    // Names the type that has no row, which the bare comparison of totals below could not do.
    for (const auto& [type, count] : perType) {
        EXPECT_TRUE(listed.contains(type)) << type << " has no row";
    }
    // With every found type known to have a row, equal totals rule out a second row for the same
    // type.
    EXPECT_EQ(typesFound, static_cast<int>(perType.size()));
    // Sorting moves the rows of the type list, so it waits until the loops over them are done. The
    // file list keeps its order, and the index in `thorough` still fits.
    types->sortItems(CSigDuplicate::FilesFound, Qt::DescendingOrder);
    EXPECT_TRUE(gui::test::saveScreenshot(screen.get(), "signature_results.png"));

    ASSERT_GE(thorough, 0) << "the thorough pass found nothing";
    QTreeWidgetItem* item = list->topLevelItem(thorough);
    list->scrollToItem(item);
    QTest::qWait(20);
    doubleClick(list->viewport(), list->visualItemRect(item).center());
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), files[static_cast<std::size_t>(thorough)].file.path);
    EXPECT_EQ(fsys::path(opened.back()).parent_path().parent_path().filename(), "Omitted");
}

// Stop while the search runs: asked first; what was written stays, every
// file whose end was found whole, and the completion says "stopped".
TEST_F(CarveScreenTest, StopKeepsTheFilesWrittenSoFarWhole) {
    auto screen = open<CSigDuplicate>(SearchMode::Video);
    std::atomic<int> seen{0};
    std::atomic<bool> release{false};
    // Holds the search inside the third file, so it is certain to be running when Stop is pressed.
    // Only the call that brings the count to 3 waits; later ones pass through.
    screen->setCarvedObserver([&](const sig::CarvedFile&) {
        if (++seen == 3)
            while (!release) QThread::msleep(5);
    });
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    screen->destinationEdit()->setText(QString::fromStdString(dest));
    // Pressed here rather than through search, which waits for results that cannot come while the
    // observer holds.
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen >= 3; }, 10000));
    EXPECT_FALSE(screen->backButton()->isEnabled());

    // No: the search goes on.
    prompt.answerNext(app::PromptAnswer::No);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts().back(), app::msg::AskStop);
    EXPECT_TRUE(screen->scanRunning());
    prompt.answerNext(app::PromptAnswer::Yes);
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    // Let go only after the stop was confirmed, so the search cannot run on to its end before the
    // request reaches it.
    release = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->state() == app::ScreenState::Results && !screen->scanRunning() && !screen->stopping(); },
        10000));
    // The last argument is true here and false in the photo test, where the search ran to its end.
    EXPECT_EQ(prompt.texts().back(), app::completionText(SearchMode::Video, true, true));

    const auto& files = screen->reportedFiles();
    EXPECT_GE(files.size(), 3u);
    std::set<std::string> reported;
    for (const ReportedFile& f : files) {
        reported.insert(f.file.path);
        // Files that ended in another way may differ from their sample, so they are left out of
        // the comparison.
        if (f.file.end == sig::CarveEnd::Format) {
            EXPECT_TRUE(sameAsSample(f.file)) << f.file.path;
        }
    }
    // And the page of what was found, written after the stop.
    reported.insert((screen->outputRoot() / "report.html").string());
    // Equal sets mean that no half-written file was left behind unreported and that no reported
    // file is missing.
    EXPECT_EQ(filesUnder(screen->outputRoot()), reported);
    EXPECT_LT(files.size(), 12u);  // the video samples alone are more
}

TEST_F(CarveScreenTest, DestinationRefusals) {
    auto screen = open<CRawSearch>();
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));

    // Empty, or a folder that is not there.
    for (const std::string& text : {std::string(), dir.file("missing")}) {
        screen->destinationEdit()->setText(QString::fromStdString(text));
        QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
        EXPECT_EQ(prompt.texts().back(), app::msg::DestinationMissing);
        EXPECT_EQ(screen->page(), CarveScreen::OptionsPage);
    }

    // The destination's file system comes from the image being searched
    // (a loop device backed by it): refused, nothing written.
    struct stat st {};
    // Only the device number is needed: it names the entry under which the file system's block
    // device is looked up.
    ASSERT_EQ(::stat(dest.c_str(), &st), 0);
    const fsys::path sys = dir.path() / "sys";
    const fsys::path loop = sys / "devices" / "loop3";
    fsys::create_directories(loop / "loop");
    // The stream is a temporary, closed at the end of this statement, so the path is on disk
    // before the screen reads it.
    std::ofstream(loop / "loop" / "backing_file") << fsys::canonical(layout.image).string() << "\n";
    fsys::create_directories(sys / "dev" / "block");
    // Imitates the system's own table of block devices. For a destination on device 8:1 the link
    // is called "8:1" and leads to the loop device, whose backing file is the searched image.
    fsys::create_directory_symlink(
        loop, sys / "dev" / "block" / (std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev))));
    screen->setSysfsRoot(sys.string());
    screen->destinationEdit()->setText(QString::fromStdString(dest));
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.texts().back(), save::msg::DestinationOnSource);
    EXPECT_EQ(screen->page(), CarveScreen::OptionsPage);
    // The refusal has to come before any output folder is created.
    EXPECT_TRUE(fsys::is_empty(dest));
}

// "Browse": the Save Data dialog gives the folder, and the search starts
// at once from it.
TEST_F(CarveScreenTest, BrowseTakesTheFolderOfTheSaveDialogAndStarts) {
    auto screen = open<CSigDuplicate>(SearchMode::Video);
    ASSERT_NO_FATAL_FAILURE(toOptions(*screen));
    EXPECT_EQ(screen->modeLabel()->text(), "Recovery Mode: Video Search");
    gui::test::DialogDriver driver;
    // Prepared before the click, because the dialog is filled in and closed while the click is
    // still being handled; finished() is checked straight afterwards.
    driver.then("saveBrowse", [&](QWidget* dialog) {
        gui::test::DialogDriver::type(dialog, "destinationEdit", QString::fromStdString(dest));
        gui::test::DialogDriver::click(dialog, "okButton");
    });
    QTest::mouseClick(screen->browseButton(), Qt::LeftButton);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(screen->destinationEdit()->text().toStdString(), dest);
    // No "Next" was pressed: closing the dialog with OK is what started the search.
    ASSERT_EQ(screen->page(), CarveScreen::SearchPage) << ::testing::PrintToString(prompt.texts());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 30000));
    EXPECT_EQ(screen->outputRoot(), fsys::path(dest) / "salvage" / "Video Search");
    EXPECT_FALSE(screen->reportedFiles().empty());
    for (const ReportedFile& f : screen->reportedFiles()) {
        EXPECT_TRUE(fsys::exists(f.file.path)) << f.file.path;
    }
}

// Without any drive the no-drive window comes first; Cancel closes the
// screen, an image attached there becomes the selection.
TEST(CarveScreenWithoutDrives, TheNoDriveWindowComesFirst) {
    for (bool attach : {false, true}) {
        SCOPED_TRACE(attach ? "attach" : "cancel");
        // Made anew for each round, so the image attached in one cannot be found in the other. No
        // image is attached here, which is what brings up the window.
        app::AppContext context(app::defaultProfile(),
                                std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
        app::ScriptedPrompt prompt;
        CSigDuplicate screen(context, prompt, SearchMode::Video);
        QSignalSpy closed(&screen, &SearchScreenFrame::screenClosed);
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            NoDeviceWindow* window = screen.noDeviceWindow();
            // Does nothing until the window is on show, and acts once only. The flag is set before
            // the buttons are clicked, so a timer tick during the click cannot press them again.
            if (!window || !window->isVisible() || shown) return;
            shown = true;
            if (!attach) {
                window->cancelButton()->click();
                return;
            }
            // Replaces the file chooser before the attach button is clicked, so no dialog waits
            // for a user.
            window->setImageChooser(
                [](QWidget*) { return std::optional<std::string>(salvage::test::fixturePath("fat32.img")); });
            window->attachButton()->click();
        });
        // Started before initialise so that it is already polling when the window appears, even if
        // that happens inside one of the next two calls.
        poll.start(10);
        screen.initialise();
        screen.show();
        // Both parts are needed: before the window opens there is none either, so its absence
        // alone would pass too early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !screen.noDeviceWindow(); }, 5000));
        if (!attach) {
            ASSERT_TRUE(closed.count() > 0 || closed.wait(2000));
            EXPECT_FALSE(screen.isVisible());
        } else {
            EXPECT_EQ(closed.count(), 0);
            EXPECT_TRUE(screen.isVisible());
            // The attached image is selected down to its partition without a click, and the sector
            // range follows the selection.
            EXPECT_EQ(screen.drivePanel()->selection().kind, DriveItemKind::Partition);
            EXPECT_TRUE(screen.rangeFields()->isVisible());
        }
        // This test has no fixture, so it closes the device itself at the end of each round.
        context.reader.closeDevice();
    }
}

}  // namespace
}  // namespace salvage::gui
