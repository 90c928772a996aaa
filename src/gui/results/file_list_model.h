#pragma once
// The rows of the file list as a table model: the cells of each FileRow by
// column, the icon of its type, and deleted entries shown greyed. Two columns
// more than the cells, after them, are the front end's own: each file's size
// in KB, MB or GB beside the exact byte count (the list places it next to
// "Size"), then the check of its data (a mark and a word, explained in its
// tooltip).

#include <QAbstractTableModel>
#include <vector>

#include "common/file_row.h"
#include "gui/results/file_icons.h"

namespace salvage::gui {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The columns of the rows to come, as their listing gives them.
    void setColumns(const results::FileListColumns& columns);
    const results::FileListColumns& columns() const { return *columns_; }
    void setRows(std::vector<results::FileRow> rows);
    void clearRows();
    const std::vector<results::FileRow>& rows() const { return rows_; }

    // The column of the size in units: the first after the row's cells.
    int unitSizeColumn() const;
    // The column of the check: the one after it, the last.
    int checkColumn() const;

    // Orders the rows by one column with the list's cell comparison; equal
    // cells keep their order. The size in units sorts by the byte count.
    void sortRows(int column, bool ascending);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant unitSizeData(const results::FileRow& row, int role) const;
    QVariant checkData(const results::FileRow& row, int role) const;

    const results::FileListColumns* columns_ = &results::fatListColumns();
    std::vector<results::FileRow> rows_;
    mutable FileIcons icons_;
};

}  // namespace salvage::gui
