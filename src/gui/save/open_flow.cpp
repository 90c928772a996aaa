#include "gui/save/open_flow.h"

#include "app/open_file.h"
#include "app/save_scan.h"
#include "gui/save/open_single_file.h"
#include "platform/program_paths.h"
#include "save/save_prompts.h"
#include "storage/format_size.h"

namespace salvage::gui {

namespace {
constexpr const char* kNoTemporaryFolder =
    "The recovered file cannot be opened: no private temporary folder could be made. Please check the free space "
    "and permissions of the temporary folder, or save the file instead.";
}

OpenFlow::OpenFlow(app::AppContext& context, app::Prompt& prompt, QWidget* screen)
    : QObject(screen), context_(context), prompt_(prompt), screen_(screen), openInShell_([](const std::string& path) {
          return platform::openInShell(path);
      }) {}

save::OpenCopies* OpenFlow::copies() {
    if (!context_.openCopies) {
        const std::string folder = platform::privateTempFolder();
        if (folder.empty()) return nullptr;
        context_.openCopies = std::make_unique<save::OpenCopies>(folder);
    }
    return context_.openCopies.get();
}

void OpenFlow::openRow(search::BasicSearchState& state, const results::FileRow& row) {
    if (running_) return;
    const app::OpenDecision decision = app::decideOpen(state.records.tree, row, state.targetNow());
    if (decision.kind == app::OpenDecision::Kind::SelectFolder) {
        if (decision.folder != results::kNoItem) emit folderRequested(decision.folder);
        return;
    }
    if (decision.kind != app::OpenDecision::Kind::Open) return;

    save::OpenCopies* cache = copies();
    if (!cache) {
        prompt_.tell(kNoTemporaryFolder);
        return;
    }
    running_ = true;
    lastOpened_.clear();
    emit busyChanged(true);
    emit statusTextChanged(QString::fromStdString(decision.statusText));

    save::SaveSession session;
    save::FixedPrompts quiet;
    const save::SaveVolume volume = save::volumeOf(app::saveScanOf(context_.reader, state), row.entry);
    std::string copy;
    auto write = [&] {
        copy = cache->prepare(session, decision.key, decision.name, decision.size, [&](const std::string& target) {
            if (writeStarted_) writeStarted_(session);
            return app::writeRowFile(session, quiet, volume, target, row);
        });
    };
    COpenSingleFile window(session, QString::fromStdString(decision.displayName),
                           QString::fromStdString(storage::formatSize(decision.size)), write, screen_.data());
    window_ = &window;
    window.exec();
    window_ = nullptr;

    emit busyChanged(false);
    running_ = false;
    if (copy.empty()) {
        prompt_.tell(kNoTemporaryFolder);
        return;
    }
    lastOpened_ = copy;
    handToShell(copy, decision.name);
}

bool OpenFlow::cancelOpening() {
    if (!running_) return false;
    if (window_) window_->stop();
    return true;
}

void OpenFlow::handToShell(const std::string& copy, const std::string& shownName) {
    if (!openInShell_) return;
    const platform::ShellOpenResult result = openInShell_(copy);
    if (result.opened) return;
    const bool offerFolder = result.outcome == platform::ShellOpenOutcome::NoOpener ||
                             result.outcome == platform::ShellOpenOutcome::NoProgram;
    const std::string text =
        result.message.empty() ? app::shellFailureText(result.outcome, shownName, false) : result.message;
    if (!offerFolder) {
        if (!text.empty()) prompt_.tell(text);
        return;
    }
    // The copy still lies in the private temporary folder: the user may look
    // at it from there with a program of their own.
    app::PromptRequest offer{text, "Message", app::PromptButtons::YesNo, app::PromptIcon::Information,
                             app::PromptAnswer::No};
    offer.buttonTexts = {app::kOpenContainingFolder, app::kOfferCancel};
    if (prompt_.ask(offer) != app::PromptAnswer::Yes) return;
    const std::string folder = platform::containingFolder(copy);
    const platform::ShellOpenResult shown = openInShell_(folder);
    if (shown.opened) return;
    prompt_.tell(shown.message.empty() ? app::shellFailureText(shown.outcome, folder, true) : shown.message);
}

}  // namespace salvage::gui
