#pragma once
// The file list: the contents of the folder selected in the results tree.
// Name, Type, Size (with the size in KB/MB beside it), Date and Time are
// shown; the other columns carry what opening and saving need and stay
// hidden. A click on a header sorts by that column, a second click reverses;
// Ctrl with the keypad's "+" fits the visible columns to their contents.
//
// "Deleted files only" hides the live files. Rows are always named by their
// position in rows(), whatever is hidden: the selection, the mark and a
// double click all give rows() positions, so a save or an opening takes the
// row the user sees.

#include <QTreeView>
#include <vector>

#include "common/file_row.h"

namespace salvage::gui {

class FileListFilter;
class FileListModel;

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    void setColumns(const results::FileListColumns& columns);
    const results::FileListColumns& columns() const;
    void setRows(std::vector<results::FileRow> rows);
    void clearRows();
    // Every row of the folder, hidden ones included, in the list's order.
    const std::vector<results::FileRow>& rows() const;
    int rowCount() const;
    // The rows on screen: all, or the deleted ones and the folders.
    int shownRowCount() const;

    void setDeletedOnly(bool on);
    bool deletedOnly() const;

    // The view's index of a row of rows(); invalid while the filter hides it.
    QModelIndex indexOfRow(std::size_t row, int column = 0) const;

    // Positions in rows() of the selection, in list order.
    std::vector<std::size_t> selectedRows() const;
    // The position in rows() of the row under the selection mark; -1 when none.
    int markedRow() const;
    // Selects every row on screen.
    void selectAllRows();

    // "Find in List": the next row on screen after the marked one whose name
    // holds `text`, whatever its case, going round to the top after the
    // last row; with `fromMarked` the marked row itself is looked at first
    // (a new text). That row alone is selected, marked and scrolled into
    // view; its position in rows() is returned, or -1 (nothing changed) when
    // no name holds the text.
    int findNextName(const QString& text, bool fromMarked = false);

    // A header click: ascending first, reversed when the same column again.
    void sortByListColumn(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }

    // Ctrl with the keypad's "+".
    void fitColumns();

    bool isHiddenColumn(int column) const;
    // The column of the size in KB/MB, shown right after "Size".
    int unitSizeColumn() const;
    // The column of each file's check, shown last.
    int checkColumn() const;

signals:
    // The rows were sorted.
    void sorted(int column, bool ascending);
    // A double click on a row; its position in rows().
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyColumns();
    int rowOf(const QModelIndex& shown) const;

    FileListModel* model_ = nullptr;
    FileListFilter* filter_ = nullptr;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
};

}  // namespace salvage::gui
