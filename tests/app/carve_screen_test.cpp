// The carving screens' rules without a window: mode names and page texts,
// the information list, how a carved file's end is named, the preview
// limits, and the destination with its output root and refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "app/carve_destination.h"
#include "app/carve_screen_texts.h"
#include "app/messages.h"
#include "app/mode_layout.h"
#include "save/destination_check.h"
#include "save/save_messages.h"
#include "support/test_support.h"

namespace salvage::app {
namespace {

namespace fsys = std::filesystem;
using search::signature::CarveEnd;

TEST(CarveScreenTexts, ModeNamesFollowTheProfile) {
    ProductProfile profile = defaultProfile();
    EXPECT_EQ(carveModeName(SearchMode::Photo, profile), "Photo");
    EXPECT_EQ(carveModeName(SearchMode::Video, profile), "Video");
    EXPECT_EQ(carveModeName(SearchMode::Signature, profile), "Signature");
    profile.signatureModeLabel = "Raw";
    EXPECT_EQ(carveModeName(SearchMode::Signature, profile), "Raw");
    EXPECT_EQ(recoveryModeText("Raw"), "Recovery Mode: Raw Search");
}

TEST(CarveScreenTexts, DestinationStatusBreaksTheLineOnlyForShortBaseNames) {
    EXPECT_EQ(destinationPageStatus("salvage", "Photo"),
              "\nThe recovered data is saved in folder: salvage  >> Photo Search, in selected location by user.");
    const std::string longName(18, 'x');
    EXPECT_EQ(destinationPageStatus(longName, "Video"), "The recovered data is saved in folder: " + longName +
                                                            "  >> Video Search, in selected location by user.");
}

// A search whose files could not be written ends saying so, never
// "completed"; the destination label names this program.
TEST(CarveScreenTexts, AFailedDestinationEndsTheSearchAsStopped) {
    for (const std::uint64_t written : {0ull, 1ull, 7ull}) {
        const std::string text = carveDestinationFailedText(written);
        EXPECT_EQ(text.find("completed"), std::string::npos) << text;
        EXPECT_NE(text.find("destination drive is full"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(written) + (written == 1 ? " file was" : " files were")), std::string::npos)
            << text;
    }
    EXPECT_EQ(destinationLabelText("Salvage Data Recovery"),
              "Browse path where the recovered data will be saved by Salvage Data Recovery");
}

TEST(CarveScreenTexts, InformationRowsOfADiskAndOfAPartition) {
    CarveSearchSummary s{"Photo", DriveItemKind::Disk, "FAT32", 0, 2048, "Disk 1"};
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(informationRows(s), (Rows{{"1. Search Type : ", "Photo Search"},
                                        {"2. Start Sector : ", "0"},
                                        {"3. End Sector : ", "2048"},
                                        {"4. Drive : ", "Disk 1"}}));
    for (auto kind : {DriveItemKind::Partition, DriveItemKind::LogicalDrive}) {
        s.kind = kind;
        s.startSector = 63;
        EXPECT_EQ(informationRows(s), (Rows{{"1. Search Type : ", "Photo Search"},
                                            {"2. Partition Type : ", "FAT32"},
                                            {"3. Start Sector : ", "63"},
                                            {"4. End Sector : ", "2048"},
                                            {"5. Drive : ", "Disk 1"}}));
    }
}

TEST(CarveScreenTexts, OnlyAnEndTheFormatGaveCountsAsWhole) {
    EXPECT_TRUE(carvedWhole(CarveEnd::Format));
    for (CarveEnd cut : {CarveEnd::NextHeader, CarveEnd::MaximumSize, CarveEnd::RangeEnd}) {
        EXPECT_FALSE(carvedWhole(cut));
        EXPECT_NE(carveEndShortText(cut), carveEndShortText(CarveEnd::Format));
        EXPECT_NE(carveEndLongText(cut).find("may"), std::string::npos);
    }
    search::signature::CarvedFile file;
    file.end = CarveEnd::Format;
    EXPECT_EQ(carvedFileShortText(file), carveEndShortText(CarveEnd::Format));
    EXPECT_EQ(carvedFileLongText(file), carveEndLongText(CarveEnd::Format));
    file.pieces = 3;
    EXPECT_EQ(carvedFileShortText(file), "Whole file (3 pieces)");
    EXPECT_NE(carvedFileLongText(file).find("3 pieces"), std::string::npos);
}

TEST(CarveScreenTexts, PreviewLimitsAndScrolling) {
    EXPECT_FALSE(clearBeforeAdding(0));
    EXPECT_FALSE(clearBeforeAdding(1999));
    EXPECT_TRUE(clearBeforeAdding(2000));
    // The first, sixth, eleventh thumbnail; recovered files 0, 10, 20.
    for (std::size_t p : {0u, 5u, 10u}) EXPECT_TRUE(scrollThumbnailIntoView(p));
    for (std::size_t p : {1u, 4u, 6u}) EXPECT_FALSE(scrollThumbnailIntoView(p));
    for (std::size_t p : {0u, 10u, 2000u}) EXPECT_TRUE(scrollRecoveredFileIntoView(p));
    for (std::size_t p : {1u, 5u, 15u}) EXPECT_FALSE(scrollRecoveredFileIntoView(p));
}

TEST(CarveDestination, OutputRootLiesUnderTheProgramFolder) {
    EXPECT_EQ(carveOutputRoot("/media/usb", "salvage", "Photo"), fsys::path("/media/usb/salvage/Photo Search"));
    EXPECT_EQ(carveOutputRoot("/media/usb/", "salvage", "Raw"), fsys::path("/media/usb/salvage/Raw Search"));
    EXPECT_EQ(carveOutputRoot("/media/usb", "", "Video"), fsys::path("/media/usb/Video Search"));
}

TEST(CarveDestination, TrimmedExistingFolderGetsItsFolders) {
    test::TempDir dir;
    const CarveDestination d = prepareCarveDestination("  " + dir.path().string() + " \n", "salvage", "Photo", "");
    EXPECT_EQ(d.refusal, "");
    EXPECT_EQ(d.root, fsys::path(dir.path()) / "salvage" / "Photo Search");
    EXPECT_TRUE(fsys::is_directory(d.root));
    // Again: existing folders are fine.
    EXPECT_EQ(prepareCarveDestination(dir.path().string(), "salvage", "Photo", "").refusal, "");
}

TEST(CarveDestination, MissingEmptyOrNotAFolderIsRefusedWithoutCreatingAnything) {
    test::TempDir dir;
    test::writeFile(dir.file("plain"), {1, 2, 3});
    for (const std::string& text : {std::string(), std::string("   "), dir.file("missing"), dir.file("plain")}) {
        const CarveDestination d = prepareCarveDestination(text, "salvage", "Photo", "");
        EXPECT_EQ(d.refusal, msg::DestinationMissing) << text;
    }
    EXPECT_FALSE(fsys::exists(dir.file("missing")));
}

TEST(CarveDestination, AFolderThatCannotBeMadeOrWrittenIsRefused) {
    test::TempDir dir;
    // The program's folder name is taken by a file.
    test::writeFile(dir.file("salvage"), {1});
    EXPECT_EQ(prepareCarveDestination(dir.path().string(), "salvage", "Photo", "").refusal,
              save::msg::InvalidDestination);
    if (::geteuid() == 0) return;  // root writes into read-only folders
    fsys::create_directory(dir.file("locked"));
    fsys::permissions(dir.file("locked"), fsys::perms::owner_read | fsys::perms::owner_exec);
    const CarveDestination d = prepareCarveDestination(dir.file("locked"), "salvage", "Video", "");
    EXPECT_EQ(d.refusal, save::msg::DestinationNoPermission);
    fsys::permissions(dir.file("locked"), fsys::perms::owner_all);
}

// The destination's file system is mounted from the image being searched
// (a loop device whose backing file it is): refused before anything is made.
TEST(CarveDestination, AFolderOnTheSourceImageIsRefused) {
    test::TempDir dir;
    test::writeFile(dir.file("card.img"), std::vector<std::uint8_t>(4096));
    fsys::create_directory(dir.file("dest"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("dest").c_str(), &st), 0);
    const fsys::path sys = dir.path() / "sys";
    const fsys::path loop = sys / "devices" / "loop7";
    fsys::create_directories(loop / "loop");
    std::ofstream(loop / "loop" / "backing_file") << fsys::canonical(dir.file("card.img")).string() << "\n";
    fsys::create_directories(sys / "dev" / "block");
    fsys::create_directory_symlink(
        loop, sys / "dev" / "block" / (std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev))));

    const CarveDestination d =
        prepareCarveDestination(dir.file("dest"), "salvage", "Photo", dir.file("card.img"), sys.string());
    EXPECT_EQ(d.refusal, save::msg::DestinationOnSource);
    EXPECT_FALSE(fsys::exists(dir.file("dest/salvage")));
    // Another image is no reason to refuse.
    test::writeFile(dir.file("other.img"), std::vector<std::uint8_t>(4096));
    EXPECT_EQ(
        prepareCarveDestination(dir.file("dest"), "salvage", "Photo", dir.file("other.img"), sys.string()).refusal, "");
}

}  // namespace
}  // namespace salvage::app
