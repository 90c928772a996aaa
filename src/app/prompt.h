#pragma once
// Every message box and question of the program goes through one interface,
// so that tests can answer them and read their texts.

#include <deque>
#include <string>
#include <vector>

namespace salvage::app {

enum class PromptButtons { Ok, YesNo, YesNoCancel, RetryCancel };
enum class PromptAnswer { Ok, Yes, No, Cancel, Retry };
enum class PromptIcon { Information, Warning };

struct PromptRequest {
    std::string text;
    std::string caption = "Message";
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::Information;
    // The preselected answer; also what a closed box counts as.
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
    // A second paragraph under the text; empty for none.
    std::string detail = {};
    // The buttons' own texts in the order of `buttons` (Yes, No, Cancel);
    // empty for the standard texts.
    std::vector<std::string> buttonTexts = {};
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer ask(const PromptRequest& request) = 0;
    // Closes a box still open with `text` as if it had been closed by the
    // user (its preselected answer): a question that events have answered
    // must not stay behind the next message. Nothing when none is open.
    virtual void withdraw(const std::string& text) { (void)text; }

    // A box with OK.
    void tell(const std::string& text, PromptIcon icon = PromptIcon::Information);
    // Yes/No with No preselected; true on Yes.
    bool askYesNo(const std::string& text);
};

// Answers from a script, in order; when the script runs out, the preselected
// answer. Remembers every request.
class ScriptedPrompt : public Prompt {
public:
    PromptAnswer ask(const PromptRequest& request) override;

    void answerNext(PromptAnswer answer) { answers_.push_back(answer); }
    const std::vector<PromptRequest>& asked() const { return asked_; }
    std::vector<std::string> texts() const;
    void forget() { asked_.clear(); }

private:
    std::deque<PromptAnswer> answers_;
    std::vector<PromptRequest> asked_;
};

}  // namespace salvage::app
