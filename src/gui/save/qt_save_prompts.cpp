#include "gui/save/qt_save_prompts.h"

#include <QThread>

#include "gui/save/long_path_dialog.h"
#include "gui/save/open_export_folder.h"
#include "gui/save/replace_dialog.h"

namespace salvage::gui {

QtSavePrompts::QtSavePrompts(app::Prompt& prompt, FolderChooser chooseFolder, QWidget* parent)
    : prompt_(prompt), chooseFolder_(std::move(chooseFolder)), dialogParent_(parent) {}

template <typename Ask>
void QtSavePrompts::onUiThread(Ask&& ask) {
    if (QThread::currentThread() == thread()) {
        ask();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<Ask>(ask), Qt::BlockingQueuedConnection);
}

save::ConflictReply QtSavePrompts::askNameConflict(const std::string& existingPath, const std::string& proposedPath) {
    save::ConflictReply reply;
    onUiThread([&] {
        Replace dialog(existingPath, proposedPath, dialogParent_.data());
        dialog.exec();
        reply = dialog.reply();
        // The saving window comes to the front again.
        if (dialogParent_) {
            dialogParent_->raise();
            dialogParent_->activateWindow();
        }
    });
    return reply;
}

save::LongPathReply QtSavePrompts::askLongPath(const std::string& path) {
    save::LongPathReply reply;
    onUiThread([&] {
        LongPathDialog dialog(path, chooseFolder_, dialogParent_.data());
        dialog.exec();
        reply = dialog.reply();
    });
    return reply;
}

save::ReadFailureReply QtSavePrompts::askReadFailure(const std::string&, std::uint64_t) {
    return save::ReadFailureReply::Skip;
}

void QtSavePrompts::showMessage(const std::string& text) {
    // The out-of-memory texts of the writers are errors, not information.
    const bool error = text.rfind("Memory Allocation Error", 0) == 0;
    onUiThread([&] { prompt_.tell(text, error ? app::PromptIcon::Warning : app::PromptIcon::Information); });
}

bool QtSavePrompts::confirmSaved(const std::string& text) {
    bool open = false;
    onUiThread([&] {
        Open_Export_Folder dialog(QString::fromStdString(text), dialogParent_.data());
        dialog.exec();
        open = dialog.openDestination();
    });
    return open;
}

}  // namespace salvage::gui
