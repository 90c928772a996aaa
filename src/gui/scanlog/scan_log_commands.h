#pragma once
// Save Log and Load Log of a search screen. Writing and loading run on worker
// threads of their own; the screen's thread keeps running meanwhile.
//
// Save Log waits for its worker (the please-wait window up, the wait
// cursor shown) and answers whether the log was written, so that Back and
// Close can go on only when it was. Load Log returns once its worker runs;
// the end comes back on the screen's thread as loadFinished().

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/prompt.h"
#include "app/thread_slot.h"
#include "gui/scanlog/log_file_dialogs.h"
#include "gui/scanlog/scan_log_host.h"
#include "scanlog/scan_log_loader.h"

namespace salvage::gui {

class ScanLogCommands : public QObject {
    Q_OBJECT
public:
    // (parent, filter, default suffix) -> the chosen path; empty on Cancel.
    using SaveChooser = std::function<std::string(QWidget* parent, const QString& filter, const QString& suffix)>;
    // Looks at the chosen log path before anything is created: nullopt when
    // it may be written, else the message to show (for example a folder on
    // the drive being recovered).
    using PathCheck = std::function<std::optional<std::string>(const std::string& path)>;

    ScanLogCommands(app::AppContext& context, app::Prompt& prompt, ScanLogHost& host, QObject* parent = nullptr);
    ~ScanLogCommands() override;

    // Save Log, and the "save first" of Back and Close: the refusals, the
    // save dialog, then the log written on a worker. True only when the whole
    // log was written.
    bool saveLog();

    // Load Log: the refusals, then the log at `path`, else at pendingLogPath,
    // else one chosen in the open dialog, loaded on the basicLogLoad worker.
    // True when the load has started; loadFinished() follows.
    bool loadLog(const std::string& path = {});

    bool saveRunning() const { return saveSlot_.running(); }
    bool loadRunning() const { return loadSlot_.running(); }
    // Folders placed so far and the log's node count, for the screen's bar.
    std::uint64_t loadedFolders() const { return loadedFolders_.load(); }
    std::uint64_t loadTotal() const { return loadTotal_.load(); }
    // A log has been written since this object was made.
    bool savedToLog() const { return savedToLog_; }

    void setSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    void setOpenChooser(LogFileChooser chooser) { openChooser_ = std::move(chooser); }
    void setPathCheck(PathCheck check) { pathCheck_ = std::move(check); }

signals:
    // The load's end, after its message: true when the results are shown.
    void loadFinished(bool loaded);

private:
    struct LoadOutcome {
        scanlog::LoadStatus status = scanlog::LoadStatus::InvalidLog;
        std::uint32_t handOverScreen = 0;
        std::string scanDescription;
    };
    enum class SaveOutcome { Saved, DriveNotListed, CannotCreate, WriteFailed };

    void finishLoad(const LoadOutcome& outcome);

    app::AppContext& context_;
    app::Prompt& prompt_;
    ScanLogHost& host_;
    SaveChooser saveChooser_;
    LogFileChooser openChooser_;
    PathCheck pathCheck_;
    bool savedToLog_ = false;
    std::atomic<std::uint64_t> loadedFolders_{0};
    std::atomic<std::uint64_t> loadTotal_{0};
    app::ThreadSlot saveSlot_;
    app::ThreadSlot loadSlot_;  // basicLogLoad
};

}  // namespace salvage::gui
