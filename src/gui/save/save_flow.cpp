#include "gui/save/save_flow.h"

#include "app/messages.h"
#include "app/save_commands.h"
#include "app/save_scan.h"
#include "gui/save/qt_save_prompts.h"
#include "gui/save/save_browse.h"
#include "gui/save/saving_dlg.h"
#include "save/destination_check.h"
#include "save/save_engine.h"

namespace salvage::gui {

SaveFlow::SaveFlow(app::AppContext& context, app::Prompt& prompt, QWidget* screen)
    : QObject(screen), context_(context), prompt_(prompt), screen_(screen), hooks_(systemSaveHooks()) {}

std::optional<std::string> SaveFlow::chooseDestination(const search::BasicSearchState& state) {
    // The file the scan reads: a destination there would overwrite what is
    // being recovered.
    const std::string source = context_.registry->resolve(state.target.devicePath).value_or(std::string());
    auto check = [source](const std::string& folder) -> std::optional<std::string> {
        if (auto refusal = save::destinationOnSource(folder, source)) return refusal;
        return save::checkDestination(folder);
    };
    CSaveBrowse dialog(prompt_, hooks_.chooseFolder, check, screen_.data());
    connect(&dialog, &CSaveBrowse::okPressed, this,
            [this] { emit statusTextChanged(QString::fromUtf8(app::msg::Saving)); });
    if (dialog.exec() != QDialog::Accepted || dialog.destinationRoot().empty()) return std::nullopt;
    return dialog.destinationRoot();
}

template <typename Count, typename Save>
void SaveFlow::run(search::BasicSearchState& state, save::SaveSource source, Count count, Save save) {
    if (running_) return;
    running_ = true;
    emit busyChanged(true);
    session_.destinationRoot.clear();
    session_.saveSource = source;
    const auto destination = chooseDestination(state);
    if (!destination) {
        session_.destinationRoot.clear();
        emit statusTextChanged(QString::fromUtf8(app::msg::SelectAndSave));
        emit busyChanged(false);
        running_ = false;
        return;
    }
    session_.destinationRoot = *destination;

    QtSavePrompts prompts(prompt_, hooks_.chooseFolder, screen_.data());
    save::SaveEngine engine(session_, prompts, app::saveScanOf(context_.reader, state));
    CSavingDlg::Work work{[&] { count(engine); }, [&] { save(engine); }};
    CSavingDlg window(session_, prompts, prompt_, hooks_, std::move(work), screen_.data());
    connect(&window, &CSavingDlg::savingFinished, this,
            [this] { emit statusTextChanged(QString::fromUtf8(app::msg::SelectAndSave)); });
    window.exec();
    // A cancelled count restores the results' status line.
    if (window.countCancelled()) emit statusTextChanged(QString::fromUtf8(app::msg::SelectAndSave));
    emit busyChanged(false);
    running_ = false;
}

void SaveFlow::saveTree(search::BasicSearchState& state) {
    const auto& tree = state.records.tree;
    const results::TreeItem root = tree.firstItem();
    const results::CheckState rootState = root == results::kNoItem ? results::CheckState::None : tree.checkState(root);
    if (rootState != results::CheckState::Checked && rootState != results::CheckState::Partly) {
        prompt_.tell(app::msg::NothingSelected);
        return;
    }
    run(
        state, save::SaveSource::TreeSelection, [](save::SaveEngine& engine) { engine.countTreeSelection(); },
        [](save::SaveEngine& engine) { engine.runTreeSave(); });
}

void SaveFlow::saveRows(search::BasicSearchState& state, const std::vector<results::FileRow>& rows,
                        const std::vector<std::size_t>& selected) {
    if (selected.empty()) return;
    run(
        state, save::SaveSource::ListSelection,
        [&](save::SaveEngine& engine) { engine.countListSelection(rows, selected); },
        [&](save::SaveEngine& engine) { engine.runListSave(rows, selected); });
}

}  // namespace salvage::gui
