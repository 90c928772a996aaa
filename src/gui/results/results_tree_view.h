#pragma once
// The results tree on screen: a mirror of results::ResultsTree. Workers
// change the core tree; its notices are queued and applied here on the UI
// thread, reading the tree through its own locked accessors. Check boxes
// show the core's state images and a click on one runs the core's
// toggleCheck.

#include <QTreeWidget>
#include <functional>
#include <memory>
#include <unordered_map>

#include "results/results_tree.h"

namespace salvage::gui {

class TreeNoticeQueue;
class CheckIndicatorDelegate;

class ResultsTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ResultsTreeView(QWidget* parent = nullptr);
    ~ResultsTreeView() override;

    // Mirrors `tree` from now on (nullptr: shows nothing). What the tree
    // holds already is shown at once; later changes follow from any thread.
    void setTree(results::ResultsTree* tree);
    results::ResultsTree* tree() const { return tree_; }

    // Applies the queued changes now instead of at the next event loop turn.
    void flushNotices();

    QTreeWidgetItem* widgetItem(results::TreeItem item) const;
    results::TreeItem treeItem(const QTreeWidgetItem* widgetItem) const;
    std::size_t mirroredCount() const { return byHandle_.size(); }

    // The item the user selected; kNoItem when none.
    results::TreeItem selectedTreeItem() const;
    // Selects `item`; announces it even when it already was the selection.
    void selectTreeItem(results::TreeItem item);

    // Folders the rule says are hidden are left off the screen (with what
    // they hold); the rule is asked again whenever a folder changes, and for
    // every folder by applyHiddenRule.
    void setHiddenRule(std::function<bool(results::TreeItem)> rule);
    void applyHiddenRule();

    // Where the item's check box is drawn, in viewport coordinates.
    QRect checkBoxRect(results::TreeItem item) const;

signals:
    // The user (or selectTreeItem) selected a folder.
    void folderSelected(quint64 item);
    // The user expanded a folder.
    void folderExpanded(quint64 item);
    // The user collapsed a folder.
    void folderCollapsed(quint64 item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr std::size_t kNoticeBatch = 20000;

    // Applies at most `max` queued notices; true when more are waiting.
    bool applyNotices(std::size_t max);
    void applySomeNotices();
    QTreeWidgetItem* mirror(results::TreeItem item);
    void mirrorAll();
    void refresh(QTreeWidgetItem* widgetItem, results::TreeItem item);
    void refreshIcon(QTreeWidgetItem* widgetItem);
    void reorder(results::TreeItem parent);
    void forgetAll();
    void toggle(results::TreeItem item);
    bool onCheckBox(const QPoint& pos, results::TreeItem* item) const;

    results::ResultsTree* tree_ = nullptr;
    std::unique_ptr<TreeNoticeQueue> notices_;
    std::unordered_map<results::TreeItem, QTreeWidgetItem*> byHandle_;
    CheckIndicatorDelegate* delegate_ = nullptr;
    std::function<bool(results::TreeItem)> hiddenRule_;
    // Set while the mirror changes the widget, so that its own changes are
    // not taken for the user's.
    bool mirroring_ = false;
};

}  // namespace salvage::gui
