/*
 * Serves a vector of FileRow to Qt views, with one computed column after the stored cells. The
 * kind picks the header list, whose length fixes both the column count and the place of the
 * computed column. Changing the kind or the rows resets the model, which drops the views'
 * selection and mark, while sorting only announces a new layout. Text comes from the cells; icons,
 * grey, italics and tooltips come from the row's flags.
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

void FileListModel::setKind(results::FileListKind kind) {
    // Setting the same kind again skips the reset, so attached views keep their selection.
    if (kind == kind_) return;
    beginResetModel();
    kind_ = kind;
    endResetModel();
}

void FileListModel::setRows(std::vector<FileRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FileListModel::clearRows() { setRows({}); }

// Cells take the indexes from 0 to the header count less one. With 8 headers this would be column
// 8, and columnCount() 9.
int FileListModel::unitSizeColumn() const { return static_cast<int>(results::fileListHeaders(kind_).size()); }

void FileListModel::sortRows(int column, bool ascending) {
    if (column < 0 || column >= columnCount()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The computed column has no cell in the row, so its sort is redirected to the Size cell
    // before the row is indexed.
    const auto c = static_cast<std::size_t>(column == unitSizeColumn() ? static_cast<int>(results::col::Size) : column);
    std::stable_sort(rows_.begin(), rows_.end(), [c, ascending](const FileRow& a, const FileRow& b) {
        const int order = results::compareListCells(a[c], b[c]);
        // Descending flips the test instead of reversing the result, so ties keep their order both
        // ways: sizes A 5, B 5, C 9 become C, A, B.
        return ascending ? order < 0 : order > 0;
    });
    // Nothing outside keeps row indexes across a sort: the selection is
    // cleared by the view.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : unitSizeColumn() + 1; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const FileRow& row = rows_[static_cast<std::size_t>(index.row())];
    // This has to come before any use of row[column], because the row stores nothing at that
    // index.
    if (index.column() == unitSizeColumn()) return unitSizeData(row, role);
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(row[column]);
        case Qt::DecorationRole:
            if (column != results::col::Name) return {};
            // The warning is tested first and so takes the place of the folder or file type icon.
            if (row.overwritten) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            return row.isFolder() ? icons_.folder() : icons_.forFile(QString::fromStdString(row[column]));
        case Qt::ForegroundRole:
            // Deleted entries are greyed, whole row.
            if (row.deleted) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::FontRole:
            if (row.deleted && column == results::col::Name) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole:
            // Tested before the plain deleted case, so a row with both flags gets the fuller
            // explanation.
            if (row.overwritten && column == results::col::Name)
                return tr("Deleted, and partly overwritten: newer data took some of its clusters, so the "
                          "recovered file will not be whole.");
            if (row.deleted && column == results::col::Name) return tr("Deleted");
            return {};
        case Qt::TextAlignmentRole:
            if (column == results::col::Size) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant FileListModel::unitSizeData(const FileRow& row, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(app::sizeInUnitsText(row));
        case Qt::ForegroundRole:
            // The same grey as in data(), so that a deleted row looks alike across all its
            // columns.
            if (row.deleted) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The computed column lies just past the header list, so it is answered before the range check
    // that would return nothing for it.
    if (section == unitSizeColumn()) return tr("Approx. Size");
    const auto& headers = results::fileListHeaders(kind_);
    if (section < 0 || static_cast<std::size_t>(section) >= headers.size()) return {};
    return QString::fromStdString(headers[static_cast<std::size_t>(section)]);
}

}  // namespace salvage::gui
