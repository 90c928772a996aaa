#pragma once
// The program's prompts as Qt message boxes.

#include <QPointer>
#include <QWidget>

#include "app/prompt.h"

namespace salvage::gui {

class QtPrompt : public app::Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    app::PromptAnswer ask(const app::PromptRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace salvage::gui
