/*
 * Keeps a Qt tree widget in step with the core results tree. Notices from the core wait in
 * notices_; applyNotices takes them in order on the UI thread, and mirror, refresh and reorder
 * then read the present state from tree_, since a notice names an item but not its new values.
 * byHandle_ leads from a core handle to its widget item, and the handle stored in that item leads
 * back. Check box clicks and the space key go the other way: toggle changes the core tree, and the
 * screen follows from the notices this raises.
 */
#include "gui/results/results_tree_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <limits>
#include <vector>

#include "gui/results/tree_notice_queue.h"
#include "results/check_state.h"

namespace salvage::gui {

using results::CheckState;
using results::kNoItem;
using results::TreeItem;

namespace {

constexpr int kHandleRole = Qt::UserRole;
// Both image numbers are stored in the item, so refreshIcon can swap the icon on a selection
// change without asking the core tree.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kOrderRole = Qt::UserRole + 3;
constexpr int kShownImageRole = Qt::UserRole + 4;  // image + 1 of the icon shown, 0 none yet

// Keeps the children of a parent in the core tree's order when it sorts them.
class MirrorItem : public QTreeWidgetItem {
public:
    // Compares the numbers that mirror and reorder store, never the text. An item without such a
    // number would count as 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        return data(0, kOrderRole).toULongLong() < other.data(0, kOrderRole).toULongLong();
    }
};

// The pictures of images 0 (the drive of "Root"), 1 (a folder) and 2 (the
// folder whose contents are listed).
QIcon treeImage(int image) {
    // The icons are built on the first call, which needs a running QApplication for its style, and
    // are shared by all items afterwards.
    static const QIcon drive = QIcon::fromTheme("drive-harddisk", qApp->style()->standardIcon(QStyle::SP_DriveHDIcon));
    static const QIcon folder = QIcon::fromTheme("folder", qApp->style()->standardIcon(QStyle::SP_DirClosedIcon));
    static const QIcon open = QIcon::fromTheme("folder-open", qApp->style()->standardIcon(QStyle::SP_DirOpenIcon));
    switch (image) {
        case results::kRootImage:
            return drive;
        case results::kListedFolderImage:
            return open;
        default:
            return folder;
    }
}

// CheckState::None does not get here from refresh, which removes the check box instead of showing
// an unchecked one.
Qt::CheckState qtCheckState(CheckState state) {
    switch (state) {
        case CheckState::Checked:
            return Qt::Checked;
        case CheckState::Partly:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

}  // namespace

// Finds the check box exactly where the delegate draws it.
class CheckIndicatorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The option is taken by value because initStyleOption fills it in from the index. An item
    // without check state data gives an empty rectangle, which contains no point.
    QRect checkRect(QStyleOptionViewItem option, const QModelIndex& index) const {
        initStyleOption(&option, index);
        if (!(option.features & QStyleOptionViewItem::HasCheckIndicator)) return {};
        const QStyle* style = option.widget ? option.widget->style() : qApp->style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, option.widget);
    }
};

ResultsTreeView::ResultsTreeView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("resultsTree");
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    delegate_ = new CheckIndicatorDelegate(this);
    setItemDelegate(delegate_);
    // The wake-up can come from a worker that holds the tree's mutex, so it only posts a queued
    // call; applying notices right there would touch widgets off the UI thread.
    notices_ = std::make_unique<TreeNoticeQueue>(
        [this] { QMetaObject::invokeMethod(this, &ResultsTreeView::applySomeNotices, Qt::QueuedConnection); });

    // The icons of the old and new current item are updated even while mirroring_ is set; only the
    // announcement is held back.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
        if (previous) refreshIcon(previous);
        if (current) refreshIcon(current);
        if (!mirroring_ && current) emit folderSelected(treeItem(current));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!mirroring_) emit folderExpanded(treeItem(item));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!mirroring_) emit folderCollapsed(treeItem(item));
    });
}

ResultsTreeView::~ResultsTreeView() {
    // No notice may reach a destroyed queue: the tree's mutex orders this
    // against a worker that is telling it something right now.
    if (tree_) tree_->setObserver(nullptr);
}

void ResultsTreeView::setTree(results::ResultsTree* tree) {
    // The old tree is detached before the queue is emptied, so none of its notices can slip in
    // afterwards and be applied to the new tree.
    if (tree_) tree_->setObserver(nullptr);
    notices_->discard();
    forgetAll();
    tree_ = tree;
    if (!tree_) return;
    // Observe first, then copy: what is inserted meanwhile comes once more as
    // a notice and is skipped as already mirrored.
    tree_->setObserver(notices_.get());
    mirrorAll();
}

void ResultsTreeView::forgetAll() {
    mirroring_ = true;
    // The widget owns the items and byHandle_ only points at them, so both must be emptied
    // together or the map would keep dangling pointers.
    clear();
    byHandle_.clear();
    mirroring_ = false;
}

QTreeWidgetItem* ResultsTreeView::widgetItem(TreeItem item) const {
    auto it = byHandle_.find(item);
    return it == byHandle_.end() ? nullptr : it->second;
}

TreeItem ResultsTreeView::treeItem(const QTreeWidgetItem* widgetItem) const {
    return widgetItem ? widgetItem->data(0, kHandleRole).toULongLong() : kNoItem;
}

TreeItem ResultsTreeView::selectedTreeItem() const { return treeItem(currentItem()); }

void ResultsTreeView::selectTreeItem(TreeItem item) {
    QTreeWidgetItem* w = widgetItem(item);
    // The core may hold the item already while its Inserted notice is still queued; applying the
    // queue now creates the widget item.
    if (!w && tree_ && tree_->contains(item)) {
        flushNotices();
        w = widgetItem(item);
    }
    if (!w) return;
    scrollToItem(w);
    // Qt emits currentItemChanged only for a real change, so a repeated selection has to be
    // announced by hand.
    if (currentItem() == w)
        emit folderSelected(item);
    else
        setCurrentItem(w);
}

void ResultsTreeView::flushNotices() {
    while (applyNotices(std::numeric_limits<std::size_t>::max())) {
    }
}

void ResultsTreeView::applySomeNotices() {
    // A scan may place a million folders at once: the screen stays
    // responsive between batches.
    if (applyNotices(kNoticeBatch))
        QMetaObject::invokeMethod(this, &ResultsTreeView::applySomeNotices, Qt::QueuedConnection);
}

bool ResultsTreeView::applyNotices(std::size_t max) {
    bool more = false;
    const auto notices = notices_->take(max, &more);
    // Without a tree the notices taken are dropped, but the result still tells the caller whether
    // others are waiting.
    if (!tree_ || notices.empty()) return more;
    mirroring_ = true;
    for (const auto& n : notices) {
        switch (n.kind) {
            case TreeNoticeQueue::Kind::Cleared:
                clear();
                byHandle_.clear();
                break;
            case TreeNoticeQueue::Kind::Inserted:
                mirror(n.item);
                break;
            case TreeNoticeQueue::Kind::Changed:
                // A change to an item not mirrored yet creates it, and mirror ends with a refresh,
                // so the change is not lost.
                if (QTreeWidgetItem* w = widgetItem(n.item))
                    refresh(w, n.item);
                else
                    mirror(n.item);
                break;
            case TreeNoticeQueue::Kind::Reordered:
                reorder(n.item);
                break;
        }
    }
    mirroring_ = false;
    return more;
}

// Returns the widget item for a core item, creating it and any missing ancestors first. An item
// already known is returned as it is, which makes repeated Inserted notices harmless. The result
// is null when the item or one of its ancestors has left the core tree.
QTreeWidgetItem* ResultsTreeView::mirror(TreeItem item) {
    if (QTreeWidgetItem* known = widgetItem(item)) return known;
    if (!tree_->contains(item)) return nullptr;  // gone since the notice
    const TreeItem parent = tree_->parent(item);
    QTreeWidgetItem* parentWidget = nullptr;
    if (parent != kNoItem) {
        parentWidget = mirror(parent);
        if (!parentWidget) return nullptr;
    }
    auto* w = new MirrorItem;
    w->setData(0, kHandleRole, QVariant::fromValue<quint64>(item));
    // ItemIsUserCheckable is left out so that Qt does not flip the box itself; the mouse and key
    // handlers do it through toggle.
    w->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Children are appended in the tree's order; handles grow with it.
    w->setData(0, kOrderRole,
               QVariant::fromValue<quint64>(parentWidget ? parentWidget->childCount() : topLevelItemCount()));
    byHandle_.emplace(item, w);
    if (parentWidget) {
        parentWidget->addChild(w);
        // The parent was refreshed before this child was attached, so its expanded state is
        // checked again here.
        if (!parentWidget->isExpanded() && tree_->expanded(parent)) parentWidget->setExpanded(true);
    } else {
        addTopLevelItem(w);
    }
    refresh(w, item);
    return w;
}

void ResultsTreeView::mirrorAll() {
    mirroring_ = true;
    std::vector<TreeItem> pending;
    const auto roots = tree_->rootItems();
    // The stack is filled in reverse so that items come off in tree order, parents before
    // children. With roots A and B and children a1 and a2 under A, the order is A, a1, a2, B.
    pending.assign(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        if (!mirror(item)) continue;
        const auto children = tree_->children(item);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    mirroring_ = false;
}

void ResultsTreeView::refresh(QTreeWidgetItem* w, TreeItem item) {
    w->setText(0, QString::fromStdString(tree_->text(item)));
    const CheckState state = tree_->checkState(item);
    // An invalid QVariant takes the check box away altogether, which is also what makes checkRect
    // return an empty rectangle.
    if (state == CheckState::None)
        w->setData(0, Qt::CheckStateRole, QVariant());
    else
        w->setCheckState(0, qtCheckState(state));
    w->setData(0, kImageRole, tree_->image(item));
    w->setData(0, kSelectedImageRole, tree_->selectedImage(item));
    refreshIcon(w);
    // Expansion is only ever added here: a folder that is open on screen stays open even if the
    // core does not call it expanded.
    if (tree_->expanded(item) && !w->isExpanded()) w->setExpanded(true);
    // A folder may be known by its real name only now.
    const bool hidden = hiddenRule_ && hiddenRule_(item);
    if (w->isHidden() != hidden) w->setHidden(hidden);
}

void ResultsTreeView::setHiddenRule(std::function<bool(TreeItem)> rule) {
    hiddenRule_ = std::move(rule);
    applyHiddenRule();
}

void ResultsTreeView::applyHiddenRule() {
    // An empty rule hides nothing, so setting one brings every mirrored folder back.
    for (const auto& [item, w] : byHandle_) w->setHidden(hiddenRule_ && hiddenRule_(item));
}

void ResultsTreeView::refreshIcon(QTreeWidgetItem* w) {
    const int role = w == currentItem() ? kSelectedImageRole : kImageRole;
    const QVariant image = w->data(0, role);
    if (!image.isValid()) return;
    const int value = image.toInt();
    // An item with no icon yet reads 0, giving -1, which matches no image; without the offset,
    // image 0 would look already shown. Once image 1 is shown the role holds 2, and a repeat stops
    // here.
    if (w->data(0, kShownImageRole).toInt() - 1 == value) return;  // already shown
    w->setData(0, kShownImageRole, value + 1);
    w->setIcon(0, treeImage(value));
}

// Numbers the children 0, 1, 2 in the core's order and lets MirrorItem's comparison sort them.
// Children whose notice is still queued are mirrored on the way; those already gone use up no
// number.
void ResultsTreeView::reorder(TreeItem parent) {
    QTreeWidgetItem* parentWidget = widgetItem(parent);
    if (!parentWidget) return;
    const auto children = tree_->children(parent);
    quint64 order = 0;
    for (TreeItem child : children) {
        QTreeWidgetItem* w = widgetItem(child);
        if (!w) w = mirror(child);
        if (w) w->setData(0, kOrderRole, QVariant::fromValue<quint64>(order++));
    }
    parentWidget->sortChildren(0, Qt::AscendingOrder);
}

// Writes `item` only when it returns true. The position is in viewport coordinates, as indexAt and
// checkBoxRect use them.
bool ResultsTreeView::onCheckBox(const QPoint& pos, TreeItem* item) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return false;
    const TreeItem handle = index.data(kHandleRole).toULongLong();
    if (!checkBoxRect(handle).contains(pos)) return false;
    *item = handle;
    return true;
}

QRect ResultsTreeView::checkBoxRect(TreeItem item) const {
    QTreeWidgetItem* w = widgetItem(item);
    if (!w) return {};
    const QModelIndex index = indexFromItem(w, 0);
    QStyleOptionViewItem option;
    // The view's own font, icon size and other settings go into the option, because the style's
    // placing of the box depends on them.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return delegate_->checkRect(option, index);
}

void ResultsTreeView::toggle(TreeItem item) {
    // The widget can still show an item the core has dropped, so the handle is checked first.
    if (!tree_ || !tree_->contains(item)) return;
    results::toggleCheck(*tree_, item);
    // The core's change arrives as notices; applying them now updates the boxes before the event
    // handler returns.
    flushNotices();
}

void ResultsTreeView::mousePressEvent(QMouseEvent* event) {
    TreeItem item = kNoItem;
    if (event->button() == Qt::LeftButton && onCheckBox(event->position().toPoint(), &item)) {
        // The click selects the item too, then flips its check box.
        if (QTreeWidgetItem* w = widgetItem(item); w && currentItem() != w) setCurrentItem(w);
        // Selecting runs the folderSelected slots first, so the handle is passed on rather than
        // the widget item, and toggle checks it anew.
        toggle(item);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ResultsTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    TreeItem item = kNoItem;
    // A quick second click on a check box is a second toggle, not an expansion.
    if (event->button() == Qt::LeftButton && onCheckBox(event->position().toPoint(), &item)) {
        toggle(item);
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ResultsTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentItem()) {
        toggle(treeItem(currentItem()));
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace salvage::gui
