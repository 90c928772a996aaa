// The desktop program.

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/desktop_arguments.h"
#include "gui/drives/device_notifier.h"
#include "gui/frame/mode_launcher.h"
#include "gui/imaging/imaging_window.h"
#include "gui/scanlog/pending_log.h"
#include "platform/privileged_open.h"
#include "platform/program_paths.h"
#include "qt_prompt.h"
#include "salvage_app.h"
#include "udisks_opener.h"

int main(int argc, char** argv) {
    // --help and --version are answered before any display is needed.
    if (const auto information = salvage::app::desktopInformation(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(information->c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(SALVAGE_VERSION));
    // A device the user may not read is asked of the system's disk service.
    salvage::platform::installPrivilegedOpener(salvage::gui::openThroughUdisks);
    salvage::app::AppContext context;
    salvage::gui::QtPrompt prompt;
    salvage::gui::CSalvageApp app(context, prompt);

    std::vector<std::string> args;
    for (const QString& a : QApplication::arguments().mid(1)) args.push_back(a.toStdString());
    if (auto code = app.start(args, salvage::platform::programFile())) return *code;

    prompt.setParent(app.mainWindow());
    // Each mode command runs its search screen.
    salvage::gui::ModeLauncher launcher(context, prompt, *app.mainWindow());
    QObject::connect(app.mainWindow(), &salvage::gui::CSalvageDlg::modeChosen, &launcher,
                     &salvage::gui::ModeLauncher::runMode);
    // Device arrivals reach the main window's thread; the no-drive window looks again.
    salvage::gui::DeviceNotifier devices;
    QObject::connect(&devices, &salvage::gui::DeviceNotifier::deviceArrived, &launcher,
                     &salvage::gui::ModeLauncher::deviceArrived);
    if (!devices.isActive()) prompt.tell(devices.error(), salvage::app::PromptIcon::Warning);
    app.mainWindow()->show();

    // A scanning log named on the command line, or chosen with Load Log,
    // opens the screen it was saved from.
    const auto openScreen = [&](salvage::SearchMode mode) { launcher.openForPendingLog(mode); };
    QObject::connect(app.mainWindow(), &salvage::gui::CSalvageDlg::loadLogRequested, &launcher, [&] {
        if (!launcher.screenOpen()) salvage::gui::loadLogFromMainWindow(context, prompt, app.mainWindow(), openScreen);
    });
    // Create Disk Image: a failing disk is copied first; its image, once
    // attached, is a disk of every screen.
    QObject::connect(app.mainWindow(), &salvage::gui::CSalvageDlg::createImageRequested, &launcher, [&] {
        if (launcher.screenOpen()) return;
        salvage::gui::ImagingWindow window(context, prompt, app.mainWindow());
        QObject::connect(&window, &salvage::gui::ImagingWindow::imageAttached, app.mainWindow(),
                         [&](int disk) { app.mainWindow()->showAttachedImage(window.imagePath(), disk); });
        window.exec();
    });
    if (salvage::gui::openPendingLog(context, prompt, openScreen) == salvage::gui::PendingLogResult::CannotOpen)
        return 0;
    return QApplication::exec();
}
