/*
 * Answers a Qt view's questions about a list of FileRow: how many rows and columns there are, and
 * which text, icon, colour, font and tooltip belong to a cell. Column numbers follow the current
 * headers: with n headers, 0 to n-1 are the row's cells, n is the size in units and n+1 the check.
 * data() hands those last two to helpers and answers for the cells itself. Replacing rows or
 * columns resets the model, while sorting reorders the rows in place and announces a layout
 * change.
 */
#include "gui/results/file_list_model.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "app/results_rules.h"
#include "results/list_sort.h"

namespace salvage::gui {

using results::FileRow;

// Keeps the address of the listing, not a copy, so the object handed in must outlive its use here.
// The same object again changes nothing and spares the views a reset. Another one can change the
// column count and move the two extra columns, hence the full reset; the rows stay until setRows()
// replaces them.
void FileListModel::setColumns(const results::FileListColumns& columns) {
    if (&columns == columns_) return;
    beginResetModel();
    columns_ = &columns;
    endResetModel();
}

// The reset makes views and proxies drop their indexes into the old rows, the selection and
// current row among them.
void FileListModel::setRows(std::vector<FileRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FileListModel::clearRows() { setRows({}); }

// The extra columns have no fixed numbers: with 12 headers this gives 12, checkColumn() 13 and
// columnCount() 14. A number kept across setColumns() may mean another column.
int FileListModel::unitSizeColumn() const { return static_cast<int>(columns_->headers.size()); }

int FileListModel::checkColumn() const { return unitSizeColumn() + 1; }

// Reorders rows_ itself, so positions in rows() change with it. The range test returns before the
// first signal, because layoutAboutToBeChanged has to be followed by layoutChanged. Descending
// order swaps the comparison and does not reverse the result, which lets equal rows keep their
// order both ways.
void FileListModel::sortRows(int column, bool ascending) {
    if (column < 0 || column >= columnCount()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    if (column == checkColumn()) {
        // Damaged first when ascending: what needs a look comes to the top.
        const auto rank = [](const FileRow& r) {
            // Folders have no check to show and rank after the files; descending order therefore
            // puts them on top, then intact, unchecked and damaged files.
            if (r.isFolder()) return 3;
            switch (r.check) {
                case formats::FileCheck::Damaged:
                    return 0;
                case formats::FileCheck::Unchecked:
                    return 1;
                case formats::FileCheck::Intact:
                    return 2;
            }
            // Reached only by a value that none of the cases names; it ranks like Unchecked.
            return 1;
        };
        std::stable_sort(rows_.begin(), rows_.end(), [&rank, ascending](const FileRow& a, const FileRow& b) {
            return ascending ? rank(a) < rank(b) : rank(a) > rank(b);
        });
    } else {
        // The size in units has no cell of its own to index, so Size stands in for it before the
        // rows are read.
        const auto c =
            static_cast<std::size_t>(column == unitSizeColumn() ? static_cast<int>(results::col::Size) : column);
        // The item column is made from a typed field; every other one is a cell.
        const bool made = c == results::col::TreeItem;
        std::stable_sort(rows_.begin(), rows_.end(), [c, ascending, made](const FileRow& a, const FileRow& b) {
            // Only the sign of the result counts. Equal cells give 0, which is false in both
            // directions, as the strict ordering of std::stable_sort requires.
            const int order = made ? results::compareListCells(a.shownText(c), b.shownText(c))
                                   : results::compareListCells(a[c], b[c]);
            return ascending ? order < 0 : order > 0;
        });
    }
    // Nothing outside keeps row indexes across a sort: the selection is
    // cleared by the view.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of a cell; the answer 0 keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : checkColumn() + 1; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const FileRow& row = rows_[static_cast<std::size_t>(index.row())];
    // The extra columns leave here because their numbers lie past the row's last cell, which the
    // code below would index.
    if (index.column() == unitSizeColumn()) return unitSizeData(row, role);
    if (index.column() == checkColumn()) return checkData(row, role);
    const auto column = static_cast<std::size_t>(index.column());
    const results::EntryState state = row.state();
    const bool overwritten = state == results::EntryState::Overwritten;
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(row.shownText(column));
        case Qt::DecorationRole:
            if (column != results::col::Name) return {};
            // Tested before the type's icon, so the warning replaces it, on a folder too.
            if (overwritten) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            return row.isFolder() ? icons_.folder() : icons_.forFile(QString::fromStdString(row[column]));
        case Qt::ForegroundRole:
            // Deleted entries are greyed, whole row.
            if (results::isDeleted(state)) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::FontRole:
            if (results::isDeleted(state) && column == results::col::Name) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole:
            // Tested before the general deleted text, so a partly overwritten entry gets the
            // fuller explanation.
            if (overwritten && column == results::col::Name)
                return tr(
                    "Deleted, and partly overwritten: newer data took some of its clusters, so the "
                    "recovered file will not be whole.");
            if (results::isDeleted(state) && column == results::col::Name) return tr("Deleted");
            return {};
        case Qt::TextAlignmentRole:
            if (column == results::col::Size) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

// The text is worked out from the row at each request, so there is no stored copy to keep in step
// with the rows. A role not handled here gives an empty QVariant, which leaves the view to its
// defaults.
QVariant FileListModel::unitSizeData(const FileRow& row, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(app::sizeInUnitsText(row));
        case Qt::ForegroundRole:
            if (results::isDeleted(row.state())) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

// The inner switches have no default, so a compiler that warns of unhandled enumerators points
// here when FileCheck grows. The return after each one covers a value outside the cases.
QVariant FileListModel::checkData(const FileRow& row, int role) const {
    if (row.isFolder()) return {};
    switch (role) {
        case Qt::DisplayRole:
            switch (row.check) {
                case formats::FileCheck::Intact:
                    return tr("Intact");
                case formats::FileCheck::Damaged:
                    return tr("Damaged");
                case formats::FileCheck::Unchecked:
                    return tr("Not checked");
            }
            return {};
        case Qt::DecorationRole:
            switch (row.check) {
                case formats::FileCheck::Intact:
                    return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
                case formats::FileCheck::Damaged:
                    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
                case formats::FileCheck::Unchecked:
                    return {};
            }
            return {};
        case Qt::ToolTipRole:
            switch (row.check) {
                case formats::FileCheck::Intact:
                    return tr("Intact: the file's data holds together as its format says, through its whole size.");
                case formats::FileCheck::Damaged:
                    return tr(
                        "Damaged: the file's data breaks its format's structure (cut short, overwritten by "
                        "other data or zeros, or on sectors that cannot be read). It will not open whole.");
                case formats::FileCheck::Unchecked:
                    return tr("Not checked: there is no check for this type of file, or the file is empty.");
            }
            return {};
        case Qt::ForegroundRole:
            if (results::isDeleted(row.state())) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        default:
            return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The extra columns are answered before the bound test below, which would turn them away:
    // their numbers are headers.size() and one more.
    if (section == unitSizeColumn()) return tr("Approx. Size");
    if (section == checkColumn()) return tr("Check");
    const auto& headers = columns_->headers;
    if (section < 0 || static_cast<std::size_t>(section) >= headers.size()) return {};
    return QString::fromStdString(headers[static_cast<std::size_t>(section)]);
}

}  // namespace salvage::gui
