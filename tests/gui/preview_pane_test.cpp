// The preview beside the file list of the Basic and Deep Search screens, on
// the FAT32 fixture with two real photos written over its made-up ones: an
// intact JPEG shows as a picture of its own shape with its mark, a damaged
// one shows its mark, a text file its lines, anything else a hex view; a
// newer selection while a read runs is the one that shows.

#include "gui/results/preview_pane.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/app_context.h"
#include "app/file_preview_read.h"
#include "app/prompt.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/deep/deep_search_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/results/file_list_view.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/screenshot.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::PreviewKind;

// A JPEG of exactly `size` bytes: a w x h landscape (sky, sun, meadow),
// with noise when asked, at the best quality that fits, padded by a comment
// segment after its start marker.
QByteArray jpegOfSize(int w, int h, qsizetype size, int noiseLevel = 0) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(noiseLevel > 0 ? noise.bounded(noiseLevel) : 0);
            const int dx = x - w * 3 / 4, dy = y - h / 4;
            const bool sun = dx * dx + dy * dy < h * h / 64;
            const QRgb colour = sun ? qRgb(250, 210, 60) : y < h * 3 / 5 ? qRgb(110, 170, 230) : qRgb(70, 150, 60);
            image.setPixel(x, y, qRgb(qRed(colour) + n, qGreen(colour) + n, qBlue(colour) + n));
        }
    for (int quality = 95; quality >= 5; quality -= 5) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        if (jpeg.size() + 4 > size) continue;
        const qsizetype length = size - jpeg.size() - 2;  // the segment's length counts its own two bytes
        QByteArray comment("\xFF\xFE", 2);
        comment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
        comment.append(QByteArray(length - 2, ' '));
        jpeg.insert(2, comment);
        return jpeg;
    }
    return {};
}

struct PreviewPaneTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    salvage::test::Manifest manifest = salvage::test::loadManifest("fat32");
    std::vector<std::uint8_t> imageBytes = salvage::test::readFile(salvage::test::fixturePath("fat32.img"));
    std::unique_ptr<CBasicSearch> screen;

    void TearDown() override {
        screen.reset();
        context->reader.closeDevice();
    }

    // The byte offset of a cluster of the fixture's FAT32 volume.
    std::size_t clusterOffset(std::uint64_t cluster) const {
        const std::size_t boot = manifest.volumes.at(0).startSector * 512;
        const auto u16 = [&](std::size_t at) {
            return std::size_t{imageBytes[at]} | std::size_t{imageBytes[at + 1]} << 8;
        };
        const std::size_t spc = imageBytes[boot + 13];
        const std::size_t reserved = u16(boot + 14);
        const std::size_t fats = imageBytes[boot + 16];
        const std::size_t fatSectors = u16(boot + 0x24) | u16(boot + 0x26) << 16;
        const std::size_t dataStart = manifest.volumes.at(0).startSector + reserved + fats * fatSectors;
        return (dataStart + (cluster - 2) * spc) * 512;
    }
    // Writes `bytes` over the data of the manifest's file at `path`.
    void putFile(const std::string& path, const QByteArray& bytes) {
        const auto* entry = manifest.volumes.at(0).find(path);
        ASSERT_TRUE(entry);
        ASSERT_EQ(static_cast<std::uint64_t>(bytes.size()), entry->size) << path;
        ASSERT_EQ(entry->clusterRuns.size(), 1u);  // contiguous
        std::copy(bytes.begin(), bytes.end(),
                  imageBytes.begin() + static_cast<std::ptrdiff_t>(clusterOffset(entry->self)));
    }
    // The fixture with a whole 320 x 240 photo in IMG_0001.JPG and a
    // 240 x 320 one in IMG_0003.JPG whose data has a zeroed stretch.
    void writePhotosAndAttach() {
        putFile("/DCIM/100CANON/IMG_0001.JPG", jpegOfSize(320, 240, 12000));
        // Noise makes most of it entropy-coded data, where the zeros land.
    QByteArray damaged = jpegOfSize(240, 320, 9000, 40);
        const qsizetype zeroed = (damaged.size() - 3000) / 512 * 512;
        std::fill(damaged.begin() + zeroed, damaged.begin() + zeroed + 1024, '\0');
        putFile("/DCIM/100CANON/IMG_0003.JPG", damaged);
        const std::string image = dir.file("photos.img");
        salvage::test::writeFile(image, imageBytes);
        Error error;
        ASSERT_GE(context->registry->attachImage(image, &error), 0) << error;
    }

    void scan() {
        ASSERT_NO_FATAL_FAILURE(writePhotosAndAttach());
        ASSERT_NO_FATAL_FAILURE(openBasicScreen(screen, *context, prompt, 1200));
        storage::DriveTree& drives = screen->drivePanel()->driveState().tree;
        const auto partitions = drives.children(drives.findDiskItem(0, drives.physicalDrives()));
        ASSERT_FALSE(partitions.empty());
        screen->drivePanel()->tree()->selectDriveItem(partitions.front());
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->results()->populateRunning(); }, 10000));
    }
    ResultsPanel* results() const { return screen->results(); }
    PreviewPane* pane() const { return results()->previewPane(); }

    void listFolder(const std::string& path) {
        results::TreeItem item = screen->searchState().records.tree.firstItem();
        if (!path.empty()) {
            const auto* folder = manifest.volumes.at(0).find(path);
            ASSERT_TRUE(folder);
            item = results::kNoItem;
            for (const auto& node : screen->searchState().records.tree.folderNodes())
                if (node.self == folder->self) item = node.item;
        }
        ASSERT_NE(item, results::kNoItem) << path;
        results()->resultsTree()->selectTreeItem(item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results()->populateRunning(); }, 10000));
    }
    // Marks the list's row of `name`, as a click on it would.
    void select(const std::string& name) {
        FileListView* list = results()->fileList();
        for (std::size_t i = 0; i < list->rows().size(); ++i)
            if (list->rows()[i].entry.name == name) {
                list->setCurrentIndex(list->indexOfRow(i));
                return;
            }
        ADD_FAILURE() << "no row " << name;
    }
    // The name the list gives the file whose name ends with `tail`.
    std::string listedName(const std::string& tail) const {
        for (const auto& row : results()->fileList()->rows())
            if (row.entry.name.ends_with(tail)) return row.entry.name;
        return tail;
    }
    // Waits until the pane shows `name`'s contents.
    bool shows(const std::string& name) {
        return QTest::qWaitFor(
            [&] { return !pane()->reading() && pane()->shownName() == QString::fromStdString(name); }, 10000);
    }
    QString firstLine() const { return pane()->textView()->toPlainText().section('\n', 0, 0); }
};

TEST_F(PreviewPaneTest, PhotosTextAndOtherFilesEachShowTheirWayWithTheirMark) {
    ASSERT_NO_FATAL_FAILURE(scan());
    ASSERT_NO_FATAL_FAILURE(listFolder("/DCIM/100CANON"));
    EXPECT_TRUE(pane()->isVisible());

    // The whole photo: a picture of its own shape, marked intact.
    select("IMG_0001.JPG");
    ASSERT_TRUE(shows("IMG_0001.JPG"));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Picture);
    EXPECT_EQ(pane()->picture().size(), QSize(320, 240));
    const QPixmap shown = pane()->pictureLabel()->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(), 320.0 / 240.0, 0.03);
    EXPECT_EQ(pane()->markLabel()->text(), "Intact");
    EXPECT_FALSE(pane()->markIcon()->pixmap().isNull());
    EXPECT_TRUE(test::saveScreenshotIfAsked(screen.get(), "preview.png"));

    // The damaged one still shows what there is, under its mark.
    select("IMG_0003.JPG");
    ASSERT_TRUE(shows("IMG_0003.JPG"));
    EXPECT_TRUE(pane()->markLabel()->text().startsWith("Damaged")) << pane()->markLabel()->text().toStdString();
    EXPECT_FALSE(pane()->markIcon()->pixmap().isNull());
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Picture);
    EXPECT_EQ(pane()->picture().size(), QSize(240, 320));

    // A deleted photo of made-up bytes (its entry without a long name lost
    // its first letter): its bytes, marked damaged and deleted.
    const std::string deleted = listedName("MG_0002.JPG");
    select(deleted);
    ASSERT_TRUE(shows(deleted));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Hex);
    EXPECT_EQ(pane()->markLabel()->text(), "Damaged - deleted");

    // A text file: its first lines.
    ASSERT_NO_FATAL_FAILURE(listFolder(""));
    select("README.TXT");
    ASSERT_TRUE(shows("README.TXT"));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Text);
    EXPECT_EQ(firstLine(), "Salvage fixture file root-readme");
    EXPECT_EQ(pane()->markLabel()->text(), "Not checked");

    // Anything else: a hex view of its first 4 KiB, and a note that it is
    // not all of the file.
    select("report.docx");
    ASSERT_TRUE(shows("report.docx"));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Hex);
    const std::size_t at = clusterOffset(manifest.volumes.at(0).find("/report.docx")->self);
    EXPECT_TRUE(firstLine().startsWith(QString::asprintf("00000000  %02x %02x %02x %02x", imageBytes[at],
                                                         imageBytes[at + 1], imageBytes[at + 2], imageBytes[at + 3])))
        << firstLine().toStdString();
    EXPECT_EQ(pane()->textView()->blockCount(), 256);
    EXPECT_FALSE(pane()->noteLabel()->isHidden());
    EXPECT_TRUE(pane()->noteLabel()->text().startsWith("The first 4")) << pane()->noteLabel()->text().toStdString();

    // A folder row, and a new folder's list, show no file.
    select("DCIM");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane()->shownName().isEmpty(); }, 2000));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Nothing);
}

TEST_F(PreviewPaneTest, ANewerSelectionWhileAReadRunsIsTheOneShown) {
    ASSERT_NO_FATAL_FAILURE(scan());
    ASSERT_NO_FATAL_FAILURE(listFolder(""));
    // The first read waits inside the reader until let go.
    std::mutex lock;
    std::condition_variable wake;
    bool letGo = false;
    std::atomic<int> calls{0};
    std::atomic<bool> firstCancelled{false};
    search::BasicSearchState& state = screen->searchState();
    pane()->setReader([&](const results::FileRow& row, const std::atomic<bool>& cancel) {
        if (calls.fetch_add(1) == 0) {
            std::unique_lock guard(lock);
            wake.wait(guard, [&] { return letGo; });
            firstCancelled = cancel.load();
        }
        return app::readRowPreview(context->reader, state, row, &cancel);
    });
    select("report.docx");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 1; }, 5000));
    select("README.TXT");
    {
        std::lock_guard guard(lock);
        letGo = true;
    }
    wake.notify_all();
    ASSERT_TRUE(shows("README.TXT"));
    EXPECT_EQ(pane()->shownKind(), PreviewKind::Text);
    EXPECT_TRUE(firstCancelled.load());
    // The older read's end never replaces it.
    QTest::qWait(200);
    EXPECT_EQ(pane()->shownName(), "README.TXT");
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(PreviewPaneTest, TheDeepSearchScreenPreviewsThroughTheFileSystemItFound) {
    ASSERT_NO_FATAL_FAILURE(writePhotosAndAttach());
    std::unique_ptr<CDeepSearch> deep;
    ASSERT_NO_FATAL_FAILURE(openSearchScreen(deep, *context, prompt));
    storage::DriveTree& drives = deep->drivePanel()->driveState().tree;
    deep->drivePanel()->tree()->selectDriveItem(drives.findDiskItem(0, drives.physicalDrives()));
    deep->fileSystemList()->setCurrentText("FAT32");
    QTest::mouseClick(deep->scanNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deep->state() == app::ScreenState::Results; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deep->scanRunning() && !deep->stopping(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deep->results()->populateRunning(); }, 10000));

    // The folder that holds the photos, by its first cluster.
    const results::ResultsTree& tree = deep->searchState().records.tree;
    const std::uint64_t photosCluster = manifest.volumes.at(0).find("/DCIM/100CANON")->self;
    results::TreeItem photos = results::kNoItem;
    for (const auto& node : tree.folderNodes())
        if (node.self == photosCluster) photos = node.item;
    ASSERT_NE(photos, results::kNoItem);
    deep->results()->resultsTree()->selectTreeItem(photos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deep->results()->populateRunning(); }, 10000));
    FileListView* list = deep->results()->fileList();
    PreviewPane* preview = deep->results()->previewPane();
    bool selected = false;
    for (std::size_t i = 0; i < list->rows().size() && !selected; ++i)
        if (list->rows()[i].entry.name == "IMG_0001.JPG") {
            list->setCurrentIndex(list->indexOfRow(i));
            selected = true;
        }
    ASSERT_TRUE(selected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->reading() && preview->shownName() == "IMG_0001.JPG"; }, 10000));
    EXPECT_EQ(preview->shownKind(), PreviewKind::Picture);
    EXPECT_EQ(preview->picture().size(), QSize(320, 240));
    deep.reset();
}

}  // namespace
}  // namespace salvage::gui
