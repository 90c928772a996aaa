#pragma once
// The line under a Basic Search's results that says which other search would
// find more (search/search_advice decides), with the button that starts it.

#include <QWidget>
#include <optional>

#include "search/search_advice.h"

class QLabel;
class QPushButton;

namespace salvage::gui {

class SearchGuidanceBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchGuidanceBar(QWidget* parent = nullptr);

    // Shows the advice there is, or hides the bar when there is none.
    void showAdvice(const std::optional<search::DeepAdvice>& deep, const std::optional<search::UncoveredData>& space);
    void clearAdvice();

    QLabel* textLabel() const { return text_; }
    QPushButton* actionButton() const { return action_; }
    // What the button starts, while the bar is on show.
    bool advisesDeepSearch() const { return advisesDeep_; }

signals:
    void deepSearchRequested();
    void partitionSearchRequested();

private:
    QLabel* text_ = nullptr;
    QPushButton* action_ = nullptr;
    bool advisesDeep_ = false;
};

}  // namespace salvage::gui
