/*
 * Shows a storage::DriveTree as Qt items and keeps a map from drive item id to widget item, so
 * that callers work with ids and never need the pointers. mirror() rebuilds the whole view, while
 * mirrorNewChildren() adds just the children the map does not hold yet; both create items through
 * addItem(). That method also stores id, kind, image index and the removable flag in the item's
 * data, so later image and selection queries need no access to the source tree.
 */
#include "drive_tree_widget.h"

#include <QApplication>
#include <QStyle>
#include <functional>

#include "app/drive_selection.h"

namespace salvage::gui {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// What the image rules read: the item's kind and, for a disk, whether it is
// removable media.
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kRemovableRole = Qt::UserRole + 3;

}  // namespace

DriveTreeWidget::DriveTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
}

QIcon DriveTreeWidget::imageIcon(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
        case storage::kImageComputer:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case storage::kImageLogicalRoot:
            return style->standardIcon(QStyle::SP_DirOpenIcon);
        case storage::kImagePartition:
            return style->standardIcon(QStyle::SP_DriveFDIcon);
        case storage::kImageDisk:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        default:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
    }
}

void DriveTreeWidget::mirror(const storage::DriveTree& tree) {
    clear();
    // clear() has deleted the items, so the map now holds dangling pointers. It must be emptied
    // before clearColours(), which looks items up through it and would otherwise write to deleted
    // ones.
    byId_.clear();
    clearColours();
    addItem(tree, tree.root(), nullptr);
}

void DriveTreeWidget::mirrorNewChildren(const storage::DriveTree& tree, storage::DriveItemId parent) {
    QTreeWidgetItem* shown = widgetItem(parent);
    if (!shown) return;
    // Children already in the map are skipped, so a repeated call adds nothing twice.
    for (storage::DriveItemId child : tree.children(parent))
        if (!widgetItem(child)) addItem(tree, child, shown);
}

void DriveTreeWidget::addItem(const storage::DriveTree& tree, storage::DriveItemId id, QTreeWidgetItem* parent) {
    const auto item = tree.item(id);
    if (!item) return;
    auto* w = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    // Tree items draw their text as it is; names read from a disk are never
    // taken as markup.
    w->setText(0, QString::fromStdString(storage::DriveTree::displayText(*item)));
    w->setData(0, kKindRole, static_cast<int>(item->kind));
    w->setData(0, kRemovableRole, item->info && item->info->kindText == storage::kRemovableMedia);
    w->setData(0, kIdRole, static_cast<quint32>(id));
    setItemImage(w, item->image);
    byId_[id] = w;
    for (storage::DriveItemId child : item->children) addItem(tree, child, w);
    w->setExpanded(item->expanded);
}

QTreeWidgetItem* DriveTreeWidget::widgetItem(storage::DriveItemId id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

storage::DriveItemId DriveTreeWidget::driveItem(const QTreeWidgetItem* item) const {
    return item ? item->data(0, kIdRole).toUInt() : storage::kNoDriveItem;
}

storage::DriveItemId DriveTreeWidget::selectedDriveItem() const {
    const auto items = selectedItems();
    return items.isEmpty() ? storage::kNoDriveItem : driveItem(items.first());
}

void DriveTreeWidget::selectDriveItem(storage::DriveItemId id) {
    QTreeWidgetItem* item = widgetItem(id);
    if (!item) {
        // Qt keeps the selection and the current item apart; a current item left behind would
        // remain the starting point of keyboard moves.
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

void DriveTreeWidget::setItemColour(storage::DriveItemId id, const QColor& colour) {
    // A second colour for the same id replaces the first, so colourCount() counts items, not
    // calls.
    colours_[id] = colour;
    if (QTreeWidgetItem* item = widgetItem(id)) item->setForeground(0, colour);
}

void DriveTreeWidget::clearColours() {
    // An invalid QVariant removes the stored brush, and the item falls back to the normal text
    // colour of the view.
    for (const auto& [id, colour] : colours_)
        if (QTreeWidgetItem* item = widgetItem(id)) item->setData(0, Qt::ForegroundRole, QVariant());
    colours_.clear();
}

int DriveTreeWidget::itemImage(const QTreeWidgetItem* item) const {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

void DriveTreeWidget::setItemImage(QTreeWidgetItem* item, int image) {
    // The index is kept beside the icon because a QIcon cannot be turned back into one;
    // itemImage() reads it from here.
    item->setData(0, kImageRole, image);
    item->setIcon(0, imageIcon(image));
}

void DriveTreeWidget::reapplyImages() {
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        const auto kind = static_cast<DriveItemKind>(item->data(0, kKindRole).toInt());
        // The image on show goes into the choice along with kind and removable flag, and the
        // result replaces it.
        setItemImage(item, app::imageOf(kind, item->data(0, kRemovableRole).toBool(), itemImage(item)));
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i) walk(topLevelItem(i));
}

}  // namespace salvage::gui
