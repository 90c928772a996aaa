/*
 * Shows the rows of its own FileListModel as a flat table, with the columns up to Time visible and
 * the rest hidden. The model is attached directly and sorting reorders its rows in place, so a row
 * number on screen is also the position in rows(); selection, mark and double click rely on that.
 * setRows() puts the sort state back to unsorted, and a header click goes through
 * sortByListColumn(). A change of kind can change the number of columns, so setKind() always runs
 * applyColumns() afterwards.
 */
#include "gui/results/color_list_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "gui/results/file_list_model.h"

namespace salvage::gui {

namespace {
constexpr int kFirstHiddenColumn = static_cast<int>(results::col::Time) + 1;
}

CColorListCtrl::CColorListCtrl(QWidget* parent) : QTreeView(parent) {
    setObjectName("fileList");
    model_ = new FileListModel(this);
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* head = header();
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    // Qt's own sorting is not switched on. The click handler alone sorts the rows and sets the
    // indicator.
    connect(head, &QHeaderView::sectionClicked, this, &CColorListCtrl::sortByListColumn);
    // Whatever asks a hidden column to grow (a drag, a double click on its
    // divider, a program) is undone.
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Size 0 on a hidden section is the wanted state and needs no action. The call is queued
        // so that the header finishes its current resize before its sections are changed again.
        if (isHiddenColumn(column) && (size != 0 || !header()->isSectionHidden(column)))
            QMetaObject::invokeMethod(this, &CColorListCtrl::applyColumns, Qt::QueuedConnection);
    });
    applyColumns();
    setColumnWidth(results::col::Name, 200);
    setColumnWidth(results::col::Type, 120);
    setColumnWidth(results::col::Size, 90);
    setColumnWidth(results::col::Date, 100);
    setColumnWidth(results::col::Time, 80);
}

bool CColorListCtrl::isHiddenColumn(int column) { return column >= kFirstHiddenColumn; }

void CColorListCtrl::applyColumns() {
    QHeaderView* head = header();
    // Fixed keeps the user from dragging the section wider. Columns added by another kind start
    // out visible, so the loop covers the whole current count.
    for (int c = kFirstHiddenColumn; c < model_->columnCount(); ++c) {
        head->setSectionResizeMode(c, QHeaderView::Fixed);
        head->setSectionHidden(c, true);
    }
    // The smaller bound keeps the loop within the model if it has fewer columns than the visible
    // range.
    for (int c = 0; c < std::min(kFirstHiddenColumn, model_->columnCount()); ++c)
        head->setSectionResizeMode(c, QHeaderView::Interactive);
}

void CColorListCtrl::setKind(results::FileListKind kind) {
    model_->setKind(kind);
    applyColumns();
}

results::FileListKind CColorListCtrl::kind() const { return model_->kind(); }

void CColorListCtrl::setRows(std::vector<results::FileRow> rows) {
    model_->setRows(std::move(rows));
    // No real column equals -1, so the first click after new rows sorts ascending, even on the
    // column sorted before.
    sortColumn_ = -1;
    sortAscending_ = true;
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void CColorListCtrl::clearRows() { setRows({}); }

const std::vector<results::FileRow>& CColorListCtrl::rows() const { return model_->rows(); }

int CColorListCtrl::rowCount() const { return model_->rowCount(); }

std::vector<std::size_t> CColorListCtrl::selectedRows() const {
    std::vector<std::size_t> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        out.push_back(static_cast<std::size_t>(index.row()));
    // The selection model lists rows in no promised order, while callers get them from top to
    // bottom.
    std::sort(out.begin(), out.end());
    return out;
}

int CColorListCtrl::markedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CColorListCtrl::selectAllRows() {
    if (rowCount() == 0) return;
    selectAll();
    // The last row comes into view, as when every row is selected one by one.
    scrollTo(model_->index(rowCount() - 1, 0));
}

void CColorListCtrl::sortByListColumn(int column) {
    if (column < 0 || column >= model_->columnCount()) return;
    // Clicking Size, Size, Name gives ascending, descending, ascending: only a repeat of the same
    // column flips the direction.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    // The selection is held by row number. Kept across the sort, it would cover whatever files
    // moved into those rows.
    clearSelection();
    model_->sortRows(column, sortAscending_);
    header()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    emit sorted(column, sortAscending_);
}

void CColorListCtrl::fitColumns() {
    for (int c = 0; c < std::min(kFirstHiddenColumn, model_->columnCount()); ++c) resizeColumnToContents(c);
}

void CColorListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::KeypadModifier)) {
        fitColumns();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CColorListCtrl::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    if (rowCount() == 0) return;
    // The marked row is selected again; without a mark the first row is
    // marked and selected.
    const int row = std::max(markedRow(), 0);
    const QModelIndex index = model_->index(row, 0);
    // Select without a clear adds to the selection, so a selection of several rows survives losing
    // and regaining the focus.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CColorListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // The base handler is not called for a left double click on a row, so QTreeView's own
        // double click handling does not run beside this signal.
        emit rowActivated(index.row());
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace salvage::gui
