// The checks of the save commands, the texts of the saving window and the
// decisions of opening a recovered file.

#include "app/save_commands.h"

#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/open_file.h"
#include "app/saving_view.h"

namespace salvage::app {
namespace {

// The order matters because several checks can fail at once: the first row fails all three and the
// second fails two, yet only the first failing check supplies the message.
TEST(SaveDataRefusal, ChecksInTheirOrder) {
    const struct {
        // Filled by position: something found, scan running, something selected.
        SaveTrigger trigger;
        const char* message;  // nullptr: the save goes on
    } cases[] = {
        {{false, true, false}, msg::NothingToSave},  // nothing found wins over the rest
        {{true, true, false}, msg::ScanRunningSave},
        {{true, false, false}, msg::NothingSelected},
        {{true, false, true}, nullptr},
    };
    for (const auto& c : cases) {
        const auto refusal = saveDataRefusal(c.trigger);
        // The assertion comes first because the comparison dereferences the optional, which must
        // not be empty there.
        if (c.message) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(*refusal, c.message);
        } else {
            EXPECT_FALSE(refusal.has_value());
        }
    }
}

// The out parameter is needed because a silent refusal and a go-ahead both return no message; only
// the flag tells them apart.
TEST(SaveDataRefusal, TreeMenuIsSilentWhenNothingWasFound) {
    bool refused = false;
    EXPECT_FALSE(treeMenuSaveRefusal({false, false, true}, refused).has_value());
    EXPECT_TRUE(refused);
    EXPECT_EQ(treeMenuSaveRefusal({true, false, false}, refused).value_or(""), msg::NothingSelected);
    EXPECT_TRUE(refused);
    // The flag is still true from the call before, so this shows that a go-ahead writes false and
    // does not just leave the old value.
    EXPECT_FALSE(treeMenuSaveRefusal({true, false, true}, refused).has_value());
    EXPECT_FALSE(refused);
}

// When more is done than was announced, the total is raised to match: 14 of 12 reads "14 / 14".
TEST(SavingView, CountersNeverShowDoneAboveTotal) {
    EXPECT_EQ(counterText(0, 12), "0 / 12");
    EXPECT_EQ(counterText(12, 12), "12 / 12");
    EXPECT_EQ(counterText(14, 12), "14 / 14");
    EXPECT_EQ(totalsText(3, 1), "( Total selected recovered data to be saved : 3 Files, 1 Folder )");
    EXPECT_EQ(totalsText(1, 0), "( Total selected recovered data to be saved : 1 File, 0 Folders )");
    // A total of 0 gives 0 and no division by zero. 1 of 3 is 333.3 and is cut to 333, while 5 of
    // 3 is held at 1000.
    EXPECT_EQ(progressPermille(0, 0), 0);
    EXPECT_EQ(progressPermille(1, 3), 333);
    EXPECT_EQ(progressPermille(5, 3), 1000);
    // 64-bit counts do not overflow the bar.
    EXPECT_EQ(progressPermille(UINT64_MAX / 2, UINT64_MAX), 499);
}

TEST(SavingView, LongPathsWrapAtTheirSlashes) {
    // 6 + 64 = 70 characters still pass unchanged. The longer path below has 72 and gets a blank
    // before each slash, where the line can break.
    const std::string seventy = "/dest/" + std::string(64, 'a');
    ASSERT_EQ(seventy.size(), 70u);
    EXPECT_EQ(pathLineText(seventy), seventy);
    const std::string longer = seventy + "/b";
    EXPECT_EQ(pathLineText(longer), " /dest /" + std::string(64, 'a') + " /b");

    EXPECT_EQ(containingFolderOf("/dest/DCIM/IMG_0001.JPG"), "/dest/DCIM");
    // A blank that ends a recovered folder name stays.
    EXPECT_EQ(containingFolderOf("/dest/name /x.txt"), "/dest/name ");
    // A name without any slash and a file directly below the root both give the root.
    EXPECT_EQ(containingFolderOf("x.txt"), "/");
    EXPECT_EQ(containingFolderOf("/x.txt"), "/");
}

// Puts the same values into the text cells and the typed entry, so a row agrees with itself
// whichever of them is read. The place must be a number, since stoull throws otherwise; an empty
// size, as folders have, counts as 0.
results::FileRow row(const std::string& name, const std::string& type, const std::string& size,
                     const std::string& place) {
    results::FileRow r;
    r[results::col::Name] = name;
    r[results::col::Type] = type;
    r[results::col::Size] = size;
    r[5] = place;  // first cluster (Basic list) or record sector (NTFS list)
    r.entry.name = name;
    r.entry.folder = type == "FOLDER";
    r.entry.size = size.empty() ? 0 : std::stoull(size);
    r.entry.firstCluster = std::stoull(place);
    r.entry.sector = std::stoull(place);
    return r;
}

TEST(OpenDecision, FoldersFilesAndUnknownParameters) {
    results::ResultsTree tree;
    const results::TreeItem root = tree.insertItem(results::kNoItem, "Root");
    const results::TreeItem dcim = tree.insertItem(root, "DCIM");
    fs::ScanTarget fat;
    fat.fileSystem = FileSystemKind::Fat32;
    // Must not be 0 here: with this value unknown the decision is Nothing, as the last check
    // shows.
    fat.targetParams.SPC = 8;

    auto folder = row("DCIM", "FOLDER", "", "3");
    folder.folderItem = dcim;
    const auto selected = decideOpen(tree, folder, fat);
    EXPECT_EQ(selected.kind, OpenDecision::Kind::SelectFolder);
    EXPECT_EQ(selected.folder, dcim);

    // At 60 characters the name is shortened for display to its first 45, dots and the extension.
    // The size in the status text is 12000 / 1024 = 11.72 KB.
    const std::string sixty = std::string(56, 'p') + ".jpg";
    const auto file = decideOpen(tree, row(sixty, "JPG File", "12000", "41"), fat);
    EXPECT_EQ(file.kind, OpenDecision::Kind::Open);
    EXPECT_EQ(file.location, 41u);
    EXPECT_EQ(file.size, 12000u);
    EXPECT_EQ(file.displayName, std::string(45, 'p') + " . . .jpg");
    EXPECT_EQ(file.statusText, "Opening File :  11.72 KB - " + file.displayName);

    fs::ScanTarget ntfs = fat;
    ntfs.fileSystem = FileSystemKind::Ntfs;
    EXPECT_EQ(decideOpen(tree, row("a.txt", "Text file", "5", "123456"), ntfs).location, 123456u);

    // The open cache tells the same cluster of another volume, disk or file
    // apart; the same file gets the same key again.
    fs::ScanTarget otherVolume = fat;
    // Each copy differs from the first target in one field only, so a changed key can be put down
    // to that field.
    otherVolume.targetParams.Cluster0Start = 4096;
    fs::ScanTarget otherDisk = fat;
    otherDisk.devicePath = "\\\\.\\PhysicalDrive2";
    const auto again = decideOpen(tree, row(sixty, "JPG File", "12000", "41"), fat);
    EXPECT_EQ(again.key, file.key);
    for (const auto& other : {decideOpen(tree, row(sixty, "JPG File", "12000", "41"), otherVolume),
                              decideOpen(tree, row(sixty, "JPG File", "12000", "41"), otherDisk),
                              decideOpen(tree, row("b.jpg", "JPG File", "12000", "41"), fat)})
        EXPECT_NE(other.key, file.key);

    fs::ScanTarget unknown = fat;
    unknown.targetParams.SPC = 0;
    EXPECT_EQ(decideOpen(tree, row("a.txt", "TXT File", "5", "9"), unknown).kind, OpenDecision::Kind::Nothing);
}

}  // namespace
}  // namespace salvage::app
