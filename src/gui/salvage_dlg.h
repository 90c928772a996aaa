#pragma once
// The main window: the mode selection of the product profile, Load Log, and
// the exit question on close.

#include <QWidget>

#include "app/app_context.h"
#include "app/prompt.h"

class QPushButton;
class QLabel;

namespace salvage::gui {

class CSalvageDlg : public QWidget {
    Q_OBJECT
public:
    CSalvageDlg(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);

    // The button of a mode (SearchMode), or nullptr when the profile hides it.
    QPushButton* modeButton(SearchMode mode) const;
    QPushButton* loadLogButton() const { return loadLog_; }
    QPushButton* createImageButton() const { return createImage_; }
    // After Create Disk Image attached its image: a line that says which disk it is.
    void showAttachedImage(const std::string& imagePath, int disk);
    QPushButton* aboutButton() const { return about_; }
    // "Which search do I need?": the help that leads to the right mode.
    QPushButton* whichSearchButton() const { return whichSearch_; }
    // "About us": the product title and its version.
    void showAbout();

    // Closing asks "Do you want to exit from ...?"; true when the user said Yes.
    bool exitConfirmed() const { return exitConfirmed_; }

    // The temporary folder whose "KVRC" copies are deleted at exit.
    void setTemporaryFolder(std::string folder) { temporaryFolder_ = std::move(folder); }

signals:
    // A mode command: currentMode is already set.
    void modeChosen(SearchMode mode);
    void loadLogRequested();
    void createImageRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseMode(SearchMode mode);

    app::AppContext& context_;
    app::Prompt& prompt_;
    std::vector<std::pair<SearchMode, QPushButton*>> modeButtons_;
    QPushButton* loadLog_ = nullptr;
    QPushButton* createImage_ = nullptr;
    QLabel* attachedImage_ = nullptr;
    QPushButton* about_ = nullptr;
    QPushButton* whichSearch_ = nullptr;
    std::string temporaryFolder_;
    bool exitConfirmed_ = false;
};

}  // namespace salvage::gui
