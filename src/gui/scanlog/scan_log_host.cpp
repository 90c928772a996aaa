#include "gui/scanlog/scan_log_host.h"

#include <QWidget>

namespace salvage::gui {

void ScanLogHost::showLogPleaseWait() {
    if (QWidget* w = logWindow()) w->setEnabled(false);
}

void ScanLogHost::hideLogPleaseWait() {
    if (QWidget* w = logWindow()) w->setEnabled(true);
}

}  // namespace salvage::gui
