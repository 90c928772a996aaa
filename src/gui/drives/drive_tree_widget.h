#pragma once
// The drive tree on screen: a mirror of storage::DriveTree with the images of
// the item kinds and a table of per-item text colours (the items the
// partition search adds are drawn dark green).

#include <QColor>
#include <QIcon>
#include <QTreeWidget>
#include <unordered_map>

#include "storage/drive_tree.h"

namespace salvage::gui {

class DriveTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    // The colour of the items the partition search found.
    static QColor foundItemColour() { return QColor(0, 128, 0); }

    explicit DriveTreeWidget(QWidget* parent = nullptr);

    // Deletes every item and shows `tree` as it stands: items, images,
    // expanded state. The colour table is emptied.
    void mirror(const storage::DriveTree& tree);
    // Shows the children of `parent` that `tree` gained since it was
    // mirrored (the partitions a search added), after those shown already.
    void mirrorNewChildren(const storage::DriveTree& tree, storage::DriveItemId parent);

    QTreeWidgetItem* widgetItem(storage::DriveItemId id) const;
    storage::DriveItemId driveItem(const QTreeWidgetItem* item) const;
    storage::DriveItemId selectedDriveItem() const;
    // Selects and shows the item; kNoDriveItem clears the selection.
    void selectDriveItem(storage::DriveItemId id);

    // The colour table: the item's text colour until the tree is rebuilt.
    void setItemColour(storage::DriveItemId id, const QColor& colour);
    void clearColours();
    std::size_t colourCount() const { return colours_.size(); }

    // The image index an item shows, and the Basic screen's re-application
    // of the images by item kind over the whole tree.
    int itemImage(const QTreeWidgetItem* item) const;
    void setItemImage(QTreeWidgetItem* item, int image);
    void reapplyImages();

    static QIcon imageIcon(int image);

private:
    // The item `id` of `tree` and everything under it, as a child of
    // `parent` (a top-level item without one).
    void addItem(const storage::DriveTree& tree, storage::DriveItemId id, QTreeWidgetItem* parent);

    std::unordered_map<storage::DriveItemId, QTreeWidgetItem*> byId_;
    std::unordered_map<storage::DriveItemId, QColor> colours_;
};

}  // namespace salvage::gui
