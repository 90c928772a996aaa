/*
 * Supplies host defaults: a log description built from the target's sector range, and a
 * please-wait pair that disables and re-enables the host window if there is one.
 */
#include "gui/scanlog/scan_log_host.h"

#include <QWidget>

#include "app/scan_texts.h"

namespace salvage::gui {

std::string ScanLogHost::logDescription() {
    const search::BasicSearchState& scan = logSearchState();
    return app::searchRangeText(scan.target.firstSector, scan.target.endSector);
}

void ScanLogHost::showLogPleaseWait() {
    if (QWidget* w = logWindow()) w->setEnabled(false);
}

void ScanLogHost::hideLogPleaseWait() {
    if (QWidget* w = logWindow()) w->setEnabled(true);
}

}  // namespace salvage::gui
