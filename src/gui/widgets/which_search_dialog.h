#pragma once
// "Which search do I need?": what happened to the data, which search
// brings it back, with one example each (app/search_advice_texts).

#include <QDialog>

namespace salvage::gui {

class WhichSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit WhichSearchDialog(QWidget* parent = nullptr);
};

}  // namespace salvage::gui
