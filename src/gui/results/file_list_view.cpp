#include "gui/results/file_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <vector>

#include "gui/results/file_list_filter.h"
#include "gui/results/file_list_model.h"

namespace salvage::gui {

namespace {
constexpr int kFirstHiddenColumn = static_cast<int>(results::col::Time) + 1;
}

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    setObjectName("fileList");
    model_ = new FileListModel(this);
    filter_ = new FileListFilter(model_, this);
    setModel(filter_);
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
    connect(head, &QHeaderView::sectionClicked, this, &FileListView::sortByListColumn);
    // Whatever asks a hidden column to grow (a drag, a double click on its
    // divider, a program) is undone.
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A hidden section of size 0 is left alone. Anything else is put right from the event
        // loop, after the header is done with the resize that raised the signal.
        if (isHiddenColumn(column) && (size != 0 || !header()->isSectionHidden(column)))
            QMetaObject::invokeMethod(this, &FileListView::applyColumns, Qt::QueuedConnection);
    });
    applyColumns();
    setColumnWidth(results::col::Name, 200);
    setColumnWidth(results::col::Type, 120);
    setColumnWidth(results::col::Size, 90);
    setColumnWidth(results::col::Date, 100);
    setColumnWidth(results::col::Time, 80);
}

int FileListView::unitSizeColumn() const { return model_->unitSizeColumn(); }

int FileListView::checkColumn() const { return model_->checkColumn(); }

bool FileListView::isHiddenColumn(int column) const {
    return column >= kFirstHiddenColumn && column != unitSizeColumn() && column != checkColumn();
}

void FileListView::applyColumns() {
    QHeaderView* head = header();
    const int unitSize = unitSizeColumn();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const bool hidden = isHiddenColumn(c);
        head->setSectionResizeMode(c, hidden ? QHeaderView::Fixed : QHeaderView::Interactive);
        head->setSectionHidden(c, hidden);
    }
    // The size in units sits after the hidden cells in the model and right
    // after "Size" on screen; the check comes last. The header keeps its
    // order across another list kind, whose size in units and check are
    // other columns: every column is put in its place again, or the old
    // check column would stand before "Date" and push "Date" and "Time" out
    // of sight.
    std::vector<int> order;
    for (int c = 0; c <= static_cast<int>(results::col::Size); ++c) order.push_back(c);
    order.push_back(unitSize);
    for (int c = static_cast<int>(results::col::Size) + 1; c < unitSize; ++c) order.push_back(c);
    order.push_back(checkColumn());
    const bool unitMoves = head->visualIndex(unitSize) != static_cast<int>(results::col::Size) + 1;
    for (int v = 0; v < static_cast<int>(order.size()); ++v)
        if (head->visualIndex(order[static_cast<std::size_t>(v)]) != v)
            head->moveSection(head->visualIndex(order[static_cast<std::size_t>(v)]), v);
    if (unitMoves) head->resizeSection(unitSize, 80);
    // The check stays last, after the hidden cells.
    if (head->sectionSize(checkColumn()) == 0) head->resizeSection(checkColumn(), 110);
}

void FileListView::setColumns(const results::FileListColumns& columns) {
    model_->setColumns(columns);
    applyColumns();
}

const results::FileListColumns& FileListView::columns() const { return model_->columns(); }

void FileListView::setRows(std::vector<results::FileRow> rows) {
    // The filter's switch is not touched, so "deleted files only" stays in force for the next
    // folder.
    model_->setRows(std::move(rows));
    sortColumn_ = -1;
    sortAscending_ = true;
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void FileListView::clearRows() { setRows({}); }

const std::vector<results::FileRow>& FileListView::rows() const { return model_->rows(); }

int FileListView::rowCount() const { return model_->rowCount(); }

int FileListView::shownRowCount() const { return filter_->rowCount(); }

void FileListView::setDeletedOnly(bool on) {
    // Rows the filter hides leave the selection with it: what stays selected
    // is what is on screen.
    filter_->setDeletedOnly(on);
}

bool FileListView::deletedOnly() const { return filter_->deletedOnly(); }

QModelIndex FileListView::indexOfRow(std::size_t row, int column) const {
    // Checked before the cast to int. A row that exists but is filtered out also comes back
    // invalid, from mapFromSource().
    if (row >= rows().size()) return {};
    return filter_->mapFromSource(model_->index(static_cast<int>(row), column));
}

int FileListView::rowOf(const QModelIndex& shown) const {
    if (!shown.isValid()) return -1;
    // Needs an index of filter_. With live files hidden, the second row on screen may well be
    // position 7 in rows().
    return filter_->mapToSource(shown).row();
}

std::vector<std::size_t> FileListView::selectedRows() const {
    std::vector<std::size_t> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const int row = rowOf(index); row >= 0) out.push_back(static_cast<std::size_t>(row));
    // The filter keeps the model's order, so ascending positions are also top to bottom on screen.
    std::sort(out.begin(), out.end());
    return out;
}

int FileListView::markedRow() const { return rowOf(currentIndex()); }

void FileListView::selectAllRows() {
    if (shownRowCount() == 0) return;
    selectAll();
    // The last row comes into view, as when every row is selected one by one.
    scrollTo(filter_->index(shownRowCount() - 1, 0));
}

int FileListView::findNextName(const QString& text, bool fromMarked) {
    const int shown = shownRowCount();
    if (text.isEmpty() || shown == 0) return -1;
    // Without a mark the search starts at the first row.
    const QModelIndex marked = currentIndex();
    // These are rows on screen, not positions in rows(). A mark on the last row gives first equal
    // to shown, which the modulo below takes back to 0.
    const int first = !marked.isValid() ? 0 : (fromMarked ? marked.row() : marked.row() + 1);
    // One full round. With 5 rows and the mark on row 2, the order is 3, 4, 0, 1, 2: the marked
    // row comes last, so a sole match is found again.
    for (int step = 0; step < shown; ++step) {
        const QModelIndex index = filter_->index((first + step) % shown, results::col::Name);
        if (!filter_->data(index).toString().contains(text, Qt::CaseInsensitive)) continue;
        // Moving the mark makes the next call go on from this match.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        return rowOf(index);
    }
    return -1;
}

void FileListView::sortByListColumn(int column) {
    if (column < 0 || column >= model_->columnCount()) return;
    // After setRows() sortColumn_ is -1, which matches no column, so the first click is ascending.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    // Cleared before the rows move, because the model does not carry indexes over to the rows' new
    // places.
    clearSelection();
    model_->sortRows(column, sortAscending_);
    header()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    emit sorted(column, sortAscending_);
}

void FileListView::fitColumns() {
    // Goes through all columns, since the visible ones are not contiguous: the size in units is
    // the last column of the model.
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isHiddenColumn(c)) resizeColumnToContents(c);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    // Both modifiers are required, so Ctrl with the main keyboard's "+" goes on to QTreeView.
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::KeypadModifier)) {
        fitColumns();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    if (shownRowCount() == 0) return;
    // The marked row is selected again; without a mark the first row on
    // screen is marked and selected.
    QModelIndex index = currentIndex();
    if (!index.isValid()) index = filter_->index(0, 0);
    // Adds the row without clearing, so other selected rows stay selected when the focus returns.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // Converted first, because the receiver looks the row up in rows(), where the number on
        // screen may name another file.
        emit rowActivated(rowOf(index));
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace salvage::gui
