#include "app/prompt.h"

namespace salvage::app {

void Prompt::tell(const std::string& text, PromptIcon icon) {
    ask(PromptRequest{text, "Message", PromptButtons::Ok, icon, PromptAnswer::Ok});
}

bool Prompt::askYesNo(const std::string& text) {
    return ask(PromptRequest{text, "Message", PromptButtons::YesNo, PromptIcon::Information, PromptAnswer::No}) ==
           PromptAnswer::Yes;
}

PromptAnswer ScriptedPrompt::ask(const PromptRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return request.defaultAnswer;
    const PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<std::string> ScriptedPrompt::texts() const {
    std::vector<std::string> out;
    out.reserve(asked_.size());
    for (const auto& r : asked_) out.push_back(r.text);
    return out;
}

}  // namespace salvage::app
