#pragma once
// The file list: the contents of the folder selected in the results tree.
// Name, Type, Size, Date and Time are shown; the other columns carry what
// opening and saving need and stay hidden. A click on a header sorts by that
// column, a second click reverses; Ctrl with the keypad's "+" fits the
// visible columns to their contents.

#include <QTreeView>
#include <vector>

#include "common/file_row.h"

namespace salvage::gui {

class FileListModel;

class CColorListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CColorListCtrl(QWidget* parent = nullptr);

    void setKind(results::FileListKind kind);
    results::FileListKind kind() const;
    void setRows(std::vector<results::FileRow> rows);
    void clearRows();
    const std::vector<results::FileRow>& rows() const;
    int rowCount() const;

    // Row indexes of the selection, in list order.
    std::vector<std::size_t> selectedRows() const;
    // The row under the selection mark; -1 when none.
    int markedRow() const;
    void selectAllRows();

    // A header click: ascending first, reversed when the same column again.
    void sortByListColumn(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }

    // Ctrl with the keypad's "+".
    void fitColumns();

    static bool isHiddenColumn(int column);

signals:
    // The rows were sorted.
    void sorted(int column, bool ascending);
    // A double click on a row.
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyColumns();

    FileListModel* model_ = nullptr;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
};

}  // namespace salvage::gui
