#include "gui/scanlog/scan_log_commands.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

#include "app/basic_scan_log.h"
#include "app/scan_log_commands.h"
#include "app/scan_texts.h"
#include "app/unexpected_error.h"
#include "scanlog/scan_log_writer.h"

namespace salvage::gui {

namespace {

// The wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void bringToFront(QWidget* window) {
    if (!window) return;
    window->raise();
    window->activateWindow();
}

}  // namespace

ScanLogCommands::ScanLogCommands(app::AppContext& context, app::Prompt& prompt, ScanLogHost& host, QObject* parent)
    : QObject(parent),
      context_(context),
      prompt_(prompt),
      host_(host),
      saveChooser_(chooseLogToSave),
      openChooser_(chooseLogToOpen) {}

ScanLogCommands::~ScanLogCommands() {
    // A worker posts its end to this object; it must be over before the
    // object goes.
    saveSlot_.wait();
    loadSlot_.wait();
}

bool ScanLogCommands::saveLog() {
    if (const auto refusal = app::saveLogRefusal(host_.logActivity())) {
        prompt_.tell(*refusal);
        return false;
    }
    if (saveSlot_.running()) return false;

    QWidget* window = host_.logWindow();
    const std::string filter = app::logDialogFilter(context_.profile);
    const std::string path =
        saveChooser_(window, QString::fromStdString(filter), QString::fromStdString(context_.profile.logExtension));
    if (path.empty()) {
        bringToFront(window);
        return false;
    }
    if (pathCheck_) {
        if (const auto refusal = pathCheck_(path)) {
            prompt_.tell(*refusal, app::PromptIcon::Warning);
            return false;
        }
    }

    const search::BasicSearchState& scan = host_.logSearchState();
    const std::string description = host_.logDescription();
    SaveOutcome outcome = SaveOutcome::WriteFailed;
    std::string errorText;

    host_.showLogPleaseWait();
    {
        WaitCursor cursor;
        QEventLoop loop;
        const bool started = saveSlot_.start([&, path, description] {
            struct Done {  // ends the wait however the work ends
                QEventLoop* loop;
                ~Done() { QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection); }
            } done{&loop};
            const app::LogDriveLists drives = app::listLogDrives(context_.reader, context_.profile);
            const auto device = context_.reader.openDevice(scan.target.devicePath);
            const auto state = app::basicScanLogState(scan, drives, description,
                                                      device ? device->sectorSize() : 512);
            if (!state) {
                outcome = SaveOutcome::DriveNotListed;
                return;
            }
            const scanlog::SaveResult saved = scanlog::saveScanLog(path, *state, scan.records);
            errorText = saved.errorText;
            switch (saved.status) {
                case scanlog::SaveResult::Status::Saved:
                    outcome = SaveOutcome::Saved;
                    break;
                case scanlog::SaveResult::Status::CannotCreate:
                    outcome = SaveOutcome::CannotCreate;
                    break;
                case scanlog::SaveResult::Status::WriteFailed:
                    outcome = SaveOutcome::WriteFailed;
                    break;
            }
        });
        if (started) loop.exec();
        saveSlot_.wait();
        if (!started) {
            host_.hideLogPleaseWait();
            return false;  // a save of the log runs already
        }
    }
    host_.hideLogPleaseWait();

    switch (outcome) {
        case SaveOutcome::Saved:
            savedToLog_ = true;
            prompt_.tell(app::msg::LogSaved);
            return true;
        case SaveOutcome::DriveNotListed:
            prompt_.tell(app::msg::LogDriveNotListed, app::PromptIcon::Warning);
            break;
        case SaveOutcome::CannotCreate:
            prompt_.tell(app::msg::LogCannotCreate, app::PromptIcon::Warning);
            break;
        case SaveOutcome::WriteFailed:
            prompt_.tell(errorText.empty() ? std::string(app::msg::LogWriteFailed) : errorText,
                         app::PromptIcon::Warning);
            break;
    }
    return false;
}

bool ScanLogCommands::loadLog(const std::string& path) {
    if (const auto refusal = app::loadLogRefusal(host_.logActivity())) {
        prompt_.tell(*refusal);
        return false;
    }
    if (loadSlot_.running()) return false;
    host_.hideRangeControls();

    std::string file = !path.empty() ? path : context_.pendingLogPath;
    if (file.empty()) {
        file = openChooser_(host_.logWindow(), QString::fromStdString(app::logDialogFilter(context_.profile)));
        if (file.empty()) {
            host_.restoreAfterLogLoad();
            return false;
        }
    }
    context_.pendingLogPath = file;
    loadedFolders_ = 0;
    loadTotal_ = 0;

    search::BasicSearchState& scan = host_.logSearchState();
    const bool started = loadSlot_.start([this, &scan, file] {
        LoadOutcome outcome;
        try {
            const app::LogDriveLists drives = app::listLogDrives(context_.reader, context_.profile);
            const scanlog::DriveCatalogue catalogue{drives.diskIdentities, drives.volumeList};
            scanlog::LoadOptions options;
            options.screen = host_.logScreen();
            options.drives = &catalogue;
            options.progress = [this](std::uint64_t placed, std::uint64_t total) {
                loadedFolders_ = placed;
                loadTotal_ = total;
            };
            // The loader fills fresh records: whatever an earlier scan left goes.
            scan.records.clearAll();
            const scanlog::LoadedScanLog log = scanlog::loadScanLog(file, options, scan.records);
            outcome.status = log.status;
            outcome.handOverScreen = log.handOverScreen;
            if (log.loaded()) {
                outcome.scanDescription = log.state.scanDescription;
                app::adoptBasicScanLog(context_.reader, scan, log.state);
                // The screen keeps the scan's device open while it shows results.
                context_.reader.openSharedDevice(scan.target.devicePath);
            }
        } catch (...) {
            // Out of memory on a huge or damaged log: nothing half-loaded stays.
            app::logUnexpectedError("loading a scanning log", std::current_exception());
            scan.records.clearAll();
            outcome = {};
        }
        QMetaObject::invokeMethod(
            this, [this, outcome] { finishLoad(outcome); }, Qt::QueuedConnection);
    });
    if (!started) {
        host_.restoreAfterLogLoad();
        return false;
    }
    host_.logLoadStarted();
    return true;
}

void ScanLogCommands::finishLoad(const LoadOutcome& outcome) {
    // The worker has posted this as its last step: let its slot come free.
    loadSlot_.wait();
    const app::LoadVerdict verdict = app::judgeLoad(outcome.status, outcome.handOverScreen, host_.logScreen(),
                                                    /*otherScreenAvailable=*/true);
    if (verdict.clearPending) context_.pendingLogPath.clear();
    if (verdict.handOverMode != SearchMode::None) {
        // The other screen loads the log from pendingLogPath, kept for it.
        host_.restoreAfterLogLoad();
        emit loadFinished(false);
        host_.handOverLog(verdict.handOverMode);
        return;
    }
    if (verdict.showResults)
        host_.showResultsFromLog(outcome.scanDescription);
    else
        host_.restoreAfterLogLoad();
    if (!verdict.message.empty()) prompt_.tell(verdict.message);
    emit loadFinished(verdict.showResults);
}

}  // namespace salvage::gui
