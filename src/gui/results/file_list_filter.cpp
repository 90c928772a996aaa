/*
 * Hides the rows that app::shownWhenDeletedOnly() rejects while the filter is on, and passes
 * everything through while it is off. It reads the FileRow straight from the model, since the
 * verdict needs the row itself and not its displayed text.
 */
#include "gui/results/file_list_filter.h"

#include "app/results_rules.h"
#include "gui/results/file_list_model.h"

namespace salvage::gui {

FileListFilter::FileListFilter(FileListModel* rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {
    setSourceModel(rows);
    // The model sorts itself; this view never reorders.
    setDynamicSortFilter(false);
}

void FileListFilter::setDeletedOnly(bool on) {
    if (on == deletedOnly_) return;
    deletedOnly_ = on;
    // Makes the proxy ask filterAcceptsRow() again for the rows.
    invalidateFilter();
}

bool FileListFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!deletedOnly_ || sourceParent.isValid()) return true;
    const auto& rows = rows_->rows();
    if (sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= rows.size()) return false;
    return app::shownWhenDeletedOnly(rows[static_cast<std::size_t>(sourceRow)]);
}

}  // namespace salvage::gui
