#pragma once
// The file list's "deleted files only" filter: a view of the list's rows that
// leaves out the live files. It only hides rows and keeps their order; the
// sorting stays in the list's own model, so a row shown here maps back to
// exactly one row of the model, and that row is what gets opened or saved.

#include <QSortFilterProxyModel>

namespace salvage::gui {

class FileListModel;

class FileListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FileListFilter(FileListModel* rows, QObject* parent = nullptr);

    void setDeletedOnly(bool on);
    bool deletedOnly() const { return deletedOnly_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    FileListModel* rows_;
    bool deletedOnly_ = false;
};

}  // namespace salvage::gui
