#pragma once
// The program's prompts as Qt message boxes.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/prompt.h"

namespace salvage::gui {

class QtPrompt : public app::Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    app::PromptAnswer ask(const app::PromptRequest& request) override;
    void withdraw(const std::string& text) override;

private:
    struct OpenBox {
        QPointer<QMessageBox> box;
        std::string text;
        int answer;  // the button that counts as closing the box
    };
    QPointer<QWidget> parent_;
    std::vector<OpenBox> open_;  // boxes whose exec() runs, innermost last
};

}  // namespace salvage::gui
