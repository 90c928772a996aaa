// The results tree on screen: it mirrors the core tree (also while a worker
// adds to it), its check boxes run the core's three-state toggle, and
// expanding a FAT folder names its grandchildren.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "gui/results/results_tree_view.h"
#include "results/check_state.h"
#include "results_scan_fixture.h"

namespace salvage::gui {
namespace {

using results::CheckState;
using results::TreeItem;

// Every core item has a widget item under the mirror of its parent, with its
// text, check box and child order.
void expectMirrored(const results::ResultsTree& tree, const ResultsTreeView& view) {
    // Held in a std::function so that it can call itself for the children. A failed ASSERT leaves
    // only the call for that item, so its siblings are still compared.
    std::function<void(TreeItem, const QTreeWidgetItem*)> compare = [&](TreeItem item, const QTreeWidgetItem* w) {
        ASSERT_NE(w, nullptr) << tree.text(item);
        EXPECT_EQ(w->text(0).toStdString(), tree.text(item));
        // The lookup from widget item back to core item must agree as well, not just the text.
        EXPECT_EQ(view.treeItem(w), item);
        const auto children = tree.children(item);
        // Without equal counts, surplus widget children would go unnoticed, because the loop below
        // runs over the core's children only.
        ASSERT_EQ(static_cast<std::size_t>(w->childCount()), children.size()) << tree.text(item);
        for (std::size_t i = 0; i < children.size(); ++i) compare(children[i], w->child(static_cast<int>(i)));
    };
    const auto roots = tree.rootItems();
    ASSERT_EQ(static_cast<std::size_t>(view.topLevelItemCount()), roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) compare(roots[i], view.topLevelItem(static_cast<int>(i)));
    // The walk sees only what hangs in the widget; the count also covers what the view keeps in
    // its own record of mirrored items.
    EXPECT_EQ(view.mirroredCount(), tree.itemCount());
}

// The item must already be mirrored, since the looked-up widget item is dereferenced at once.
Qt::CheckState shown(const ResultsTreeView& view, TreeItem item) { return view.widgetItem(item)->checkState(0); }

using ResultsTreeTest = ResultsScanFixture;

TEST_F(ResultsTreeTest, ShowsTheFoldersOfTheImageWithTheirNames) {
    scanAndShow();
    ResultsTreeView* view = panel->resultsTree();
    expectMirrored(tree(), *view);

    ASSERT_EQ(view->topLevelItemCount(), 1);
    QTreeWidgetItem* rootItem = view->topLevelItem(0);
    EXPECT_EQ(rootItem->text(0), "Root");
    EXPECT_TRUE(rootItem->isExpanded());
    QStringList names;
    for (int i = 0; i < rootItem->childCount(); ++i) names << rootItem->child(i)->text(0);
    for (const char* name : {"DCIM", "Documents", "My Music", "KVR_Miscellaneous"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Every folder of the image is in the tree.
    for (const auto& e : volume.entries) {
        if (!e.folder) continue;
        // folderItem() goes by first cluster, not by text, so a folder that still lacks its real
        // name is found too.
        EXPECT_NE(view->widgetItem(folderItem(e.path)), nullptr) << e.path;
    }
}

TEST_F(ResultsTreeTest, TickingAFolderChecksItsSubtreeAndMarksTheParentPartly) {
    scanAndShow();
    ResultsTreeView* view = panel->resultsTree();
    const TreeItem documents = folderItem("/Documents");
    const TreeItem drafts = folderItem("/Documents/Old Drafts");
    const TreeItem archive = folderItem("/Documents/Old Drafts/Archive");
    const TreeItem dcim = folderItem("/DCIM");
    view->expandAll();
    // A click needs a place on screen, so wait until the deepest folder used here has been laid
    // out and its box has a size.
    ASSERT_TRUE(waitFor([&] { return !view->checkBoxRect(archive).isEmpty(); }));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkBoxRect(documents).center());
    for (TreeItem item : {documents, drafts, archive, folderItem("/Documents/Letters")}) {
        EXPECT_EQ(tree().checkState(item), CheckState::Checked) << tree().text(item);
        EXPECT_EQ(shown(*view, item), Qt::Checked) << tree().text(item);
    }
    // Documents is checked and DCIM is not, so Root can be neither checked nor unchecked.
    EXPECT_EQ(tree().checkState(root()), CheckState::Partly);
    EXPECT_EQ(shown(*view, root()), Qt::PartiallyChecked);
    EXPECT_EQ(shown(*view, dcim), Qt::Unchecked);
    // The click selected the folder too.
    EXPECT_EQ(view->selectedTreeItem(), documents);
    // Selecting the folder starts a listing; let it end before the screenshot and the next click.
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    screenshot(view, "results_checked_tree.png");

    // The only sub-folder unticked: its parent follows it, the folders above
    // become partly checked.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkBoxRect(archive).center());
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    EXPECT_EQ(shown(*view, archive), Qt::Unchecked);
    EXPECT_EQ(shown(*view, drafts), Qt::Unchecked);
    // Letters is still checked while Old Drafts no longer is, which leaves Documents between the
    // two states.
    EXPECT_EQ(shown(*view, documents), Qt::PartiallyChecked);
    EXPECT_EQ(shown(*view, root()), Qt::PartiallyChecked);

    // Clicking a partly checked item unchecks it and all below; Root then has
    // no checked child left.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkBoxRect(documents).center());
    ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    for (TreeItem item : {documents, drafts, archive, root()}) {
        EXPECT_EQ(tree().checkState(item), CheckState::Unchecked) << tree().text(item);
        EXPECT_EQ(shown(*view, item), Qt::Unchecked) << tree().text(item);
    }

    // A click beside the check box only selects.
    const QRect box = view->checkBoxRect(dcim);
    // 40 pixels right of the box at the same height: still on the row of DCIM, but outside the
    // box.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(box.right() + 40, box.center().y()));
    EXPECT_EQ(view->selectedTreeItem(), dcim);
    EXPECT_EQ(tree().checkState(dcim), CheckState::Unchecked);
}

// An item has one image for its normal state and one for when it is selected. Listing a folder
// changes only the selected one, and listing another folder has to put it back.
TEST_F(ResultsTreeTest, ImagesFollowTheListedFolder) {
    scanAndShow();
    ResultsTreeView* view = panel->resultsTree();
    const TreeItem dcim = folderItem("/DCIM");
    const TreeItem music = folderItem("/My Music");
    listFolder(root());
    EXPECT_EQ(tree().image(root()), results::kRootImage);
    listFolder(dcim);
    EXPECT_EQ(tree().selectedImage(dcim), results::kListedFolderImage);
    listFolder(music);
    EXPECT_EQ(tree().selectedImage(music), results::kListedFolderImage);
    // DCIM is no longer the listed folder, so both of its images must be the plain folder again.
    EXPECT_EQ(tree().image(dcim), results::kFolderImage);
    EXPECT_EQ(tree().selectedImage(dcim), results::kFolderImage);
    EXPECT_EQ(view->selectedTreeItem(), music);
}

TEST_F(ResultsTreeTest, ExpandingAFolderNamesItsGrandchildren) {
    scanAndShow();
    ResultsTreeView* view = panel->resultsTree();
    // Before anything is opened, the camera folder is known by its cluster only.
    const TreeItem camera = folderItem("/DCIM/100CANON");
    ASSERT_NE(camera, results::kNoItem);
    // The lookup by cluster works before the name is known; this makes sure that the expansion
    // below has something left to do.
    EXPECT_NE(tree().text(camera), "100CANON");

    QTreeWidgetItem* rootItem = view->widgetItem(root());
    // Root is already expanded after the scan, and expanding an expanded item does nothing in Qt.
    // Collapsing it first makes the next call a real expansion. 100CANON lies in DCIM, which lies
    // in Root, so it is a grandchild of the item opened.
    view->collapseItem(rootItem);
    view->expandItem(rootItem);
    ASSERT_TRUE(waitFor([&] { return view->widgetItem(camera)->text(0) == "100CANON"; }));
    // The name must be in the core tree too, not only in the widget.
    EXPECT_EQ(tree().text(camera), "100CANON");
}

// Placements from another thread while the panel attaches and follows.
TEST(ResultsTreeMirror, FollowsATreeGrowingOnAnotherThread) {
    auto context = imageContext();
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    state.target.fileSystem = FileSystemKind::Fat32;
    ResultsPanel panel(*context, prompt);
    // Set before the panel attaches: while a scan runs, a refresh selects and lists nothing, and
    // this test has no image to list from.
    panel.setScanRunning(true);
    auto& tree = state.records.tree;
    const TreeItem rootItem = tree.insertItem(results::kNoItem, "Root", results::kRootImage);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::vector<TreeItem> folders{rootItem};
        for (std::uint32_t i = 0; i < 3000; ++i) {
            results::FolderNode node;
            node.name = "DIR" + std::to_string(i);
            // Gives each folder its own first cluster, from 3 for DIR0 to 3002 for DIR2999.
            node.self = i + 3;
            // Parents spread over what exists, so items go everywhere.
            const TreeItem parent = folders[(i * 7919u) % folders.size()];
            // At step i the vector holds i + 1 items, Root first. Step 0 takes index 0, which is
            // Root; step 1 takes 7919 % 2 = 1, which is DIR0; step 6 takes 47514 % 7 = 5, which is
            // DIR4.
            folders.push_back(tree.insertFolder(parent, node.name, node));
            if (i % 10 == 0) tree.setText(folders.back(), "named " + std::to_string(i));
            // Sorting at steps 499, 999 and so on up to 2999 moves items that the view may already
            // show, so it has to follow a new order as well as new items.
            if (i % 500 == 499) tree.sortChildren(rootItem);
            if (i % 3 == 0) std::this_thread::yield();
        }
        // Index 5 is DIR4, because Root holds index 0. The toggle also checks what lies below it,
        // such as DIR6.
        results::toggleCheck(tree, folders[5]);
        tree.sortChildren(rootItem);
        // Set last, so whoever sees it knows that the worker has made all its changes.
        done = true;
    });
    // Attach to a tree that is already partly grown, so that the panel has to take over existing
    // items while others keep arriving.
    ASSERT_TRUE(waitFor([&] { return tree.itemCount() > 200 || done; }));
    panel.attach(&state);
    ASSERT_TRUE(waitFor([&] {
        panel.refreshFromScan();
        return done.load();
    }));
    worker.join();
    // The worker may have changed the tree between the last refresh in the loop and setting
    // `done`; after the join nothing moves any more, and this refresh brings in the rest.
    panel.refreshFromScan();
    expectMirrored(tree, *panel.resultsTree());
    // Only checked or not is compared here: a partly checked item counts as not checked on both
    // sides.
    for (const auto& node : tree.folderNodes())
        ASSERT_EQ(shown(*panel.resultsTree(), node.item) == Qt::Checked,
                  tree.checkState(node.item) == CheckState::Checked);

    // A cleared tree empties the view; what comes next is shown again.
    tree.clear();
    const TreeItem again = tree.insertItem(results::kNoItem, "Root", results::kRootImage);
    panel.refreshFromScan();
    ASSERT_EQ(panel.resultsTree()->topLevelItemCount(), 1);
    // The view must lead to the new item, not to the Root from before the clear.
    EXPECT_EQ(panel.resultsTree()->treeItem(panel.resultsTree()->topLevelItem(0)), again);

    panel.attach(nullptr);
    EXPECT_EQ(panel.resultsTree()->topLevelItemCount(), 0);
    tree.insertItem(again, "later");  // no longer followed
    // Runs the event loop for a moment, so that an update still queued for the detached view would
    // show itself.
    QTest::qWait(20);
    EXPECT_EQ(panel.resultsTree()->topLevelItemCount(), 0);
}

TEST_F(ResultsTreeTest, TheScansEndSelectsAndListsTheFirstItem) {
    // The scan is complete before the panel sees it; the running flag alone decides below whether
    // the panel treats it as ended.
    ASSERT_TRUE(search::runBasicScan(context->reader, state)) << state.message;
    // Connected before the panel attaches, so that no finished list escapes the count.
    QSignalSpy finished(panel.get(), &ResultsPanel::populateFinished);
    panel->attach(&state);
    panel->setScanRunning(true);
    panel->refreshFromScan();
    EXPECT_FALSE(panel->populateRunning());
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), results::kNoItem);

    // With the flag down, the next refresh counts as the end of the scan, and exactly one list is
    // expected from it.
    panel->setScanRunning(false);
    panel->refreshFromScan();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1 && !panel->populateRunning(); }));
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), root());
    EXPECT_GT(panel->fileList()->rowCount(), 0);
    // Later refreshes keep the user's choice.
    listFolder(folderItem("/DCIM"));
    panel->refreshFromScan();
    EXPECT_EQ(panel->resultsTree()->selectedTreeItem(), folderItem("/DCIM"));
    // One list for Root at the end of the scan and one for DCIM; the refresh added none.
    EXPECT_EQ(finished.count(), 2);
}

// A large placement reaches the view in batches, through the event loop alone.
TEST(ResultsTreeMirror, ALargePlacementArrivesWithoutARefresh) {
    auto context = imageContext();
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    ResultsPanel panel(*context, prompt);
    panel.setScanRunning(true);
    // Attached while the tree is empty, and refreshFromScan() is not called anywhere in this test,
    // so the view depends on the tree's own notices.
    panel.attach(&state);
    auto& tree = state.records.tree;
    const TreeItem rootItem = tree.insertItem(results::kNoItem, "Root", results::kRootImage);
    std::thread worker([&] {
        for (std::uint32_t i = 0; i < 30000; ++i) tree.insertItem(rootItem, "DIR" + std::to_string(i));
        tree.setText(rootItem, "Root");
    });
    // This thread runs no event loop while it waits here, so the whole placement is still to be
    // worked off when the wait below begins.
    worker.join();
    // 30001 items are due, the folders and Root, so the limit is a minute instead of the usual ten
    // seconds.
    ASSERT_TRUE(waitFor([&] { return panel.resultsTree()->mirroredCount() == tree.itemCount(); }, 60000));
    EXPECT_EQ(panel.resultsTree()->topLevelItem(0)->childCount(), 30000);
    // The last folder inserted sits in the last place, so the batches kept the order.
    EXPECT_EQ(panel.resultsTree()->topLevelItem(0)->child(29999)->text(0), "DIR29999");
}

TEST_F(ResultsTreeTest, AttachedDuringTheScanEndsUpComplete) {
    panel->attach(&state);
    panel->setScanRunning(true);
    panel->show();
    std::atomic<bool> ok{false};
    std::thread scan([&] { ok = search::runBasicScan(context->reader, state); });
    // The screen's periodic refresh, until the scan has finished.
    ASSERT_TRUE(waitFor(
        [&] {
            // Placing happens on this thread while the scan thread is still reading, and each
            // round then shows what was placed.
            search::placeIncrementally(state);
            panel->refreshFromScan();
            return state.finished.load();
        },
        30000));
    // `finished` can be seen before runBasicScan() has returned; only after the join does `ok`
    // hold its result.
    scan.join();
    ASSERT_TRUE(ok.load()) << state.message;
    // Picks up whatever reached the tree after the last round of the loop, before the two trees
    // are compared.
    panel->refreshFromScan();
    expectMirrored(tree(), *panel->resultsTree());
    EXPECT_NE(panel->resultsTree()->widgetItem(folderItem("/Documents/Old Drafts/Archive")), nullptr);
}

}  // namespace
}  // namespace salvage::gui
