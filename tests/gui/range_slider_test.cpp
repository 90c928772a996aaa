#include "gui/widgets/range_slider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/messages.h"
#include "app/prompt.h"
#include "app/range_slider_model.h"
#include "gui/widgets/sector_range_fields.h"

namespace salvage::gui {
namespace {

// A press, one move and a release with the left button held throughout.
void drag(QWidget* widget, int fromX, int toX) {
    const int y = widget->height() / 2;
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local(x, y);
        QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, fromX, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, toX, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, toX, Qt::LeftButton, Qt::NoButton);
}

std::vector<int> codes(const QSignalSpy& spy) {
    std::vector<int> out;
    for (const auto& args : spy) out.push_back(args.at(0).toInt());
    return out;
}

// The track of a 1010-pixel slider holds 994 pixels: with bounds 0..994
// every pixel is one sector, at x = 8 + sector.
struct RangeSliderTest : ::testing::Test {
    CRangeSlider slider;
    void SetUp() override {
        slider.resize(1010, 22);
        slider.setBounds(0, 994);
        slider.setRange(100, 500);
    }
};

TEST_F(RangeSliderTest, EachHandleMovesItsOwnEnd) {
    ASSERT_EQ(slider.lowPixel(), 108);
    ASSERT_EQ(slider.highPixel(), 508);
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);

    drag(&slider, 104, 204);  // the left handle lies left of its end
    EXPECT_EQ(slider.low(), 200u);
    EXPECT_EQ(slider.high(), 500u);

    drag(&slider, 512, 612);  // the right handle lies right of its end
    EXPECT_EQ(slider.low(), 200u);
    EXPECT_EQ(slider.high(), 600u);

    drag(&slider, 612, 50);  // the right end stops at the left one
    EXPECT_EQ(slider.high(), 200u);
    EXPECT_EQ(codes(spy), (std::vector<int>{app::kRangeChangedLow, app::kRangeChangedHigh, app::kRangeChangedHigh}));
}

TEST_F(RangeSliderTest, DraggingBetweenMovesBothUpToTheBounds) {
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    drag(&slider, 300, 350);
    EXPECT_EQ(slider.low(), 150u);
    EXPECT_EQ(slider.high(), 550u);
    drag(&slider, 300, 3000);
    EXPECT_EQ(slider.low(), 594u);
    EXPECT_EQ(slider.high(), 994u);
    drag(&slider, 800, -3000);
    EXPECT_EQ(slider.low(), 0u);
    EXPECT_EQ(slider.high(), 400u);
    EXPECT_EQ(codes(spy), (std::vector<int>(3, app::kRangeChangedBoth)));
}

TEST_F(RangeSliderTest, OnlyTheUserMovesAreReported) {
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    slider.setBounds(0, 5000);
    slider.setRange(10, 20);
    drag(&slider, 900, 950);  // outside both handles and the span
    drag(&slider, 505, 505);  // a click without a move
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(slider.minimum(), 0u);
    EXPECT_EQ(slider.maximum(), 5000u);
    EXPECT_EQ(slider.low(), 10u);
    EXPECT_EQ(slider.high(), 20u);
}

struct SectorRangeFieldsTest : ::testing::Test {
    app::ScriptedPrompt prompt;
    SectorRangeFields fields{prompt};
    void SetUp() override {
        fields.resize(1010, 80);
        fields.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fields));
    }
};

TEST_F(SectorRangeFieldsTest, SetRangeFieldsFillsTheFieldsAndTheSlider) {
    fields.setRangeFields(2048, 100000, 0, 204800);
    EXPECT_EQ(fields.startEdit()->text(), "2048");
    EXPECT_EQ(fields.endEdit()->text(), "100000");
    EXPECT_EQ(fields.minEdit()->text(), "0");
    EXPECT_EQ(fields.maxEdit()->text(), "204800");
    EXPECT_EQ(fields.slider()->minimum(), 0u);
    EXPECT_EQ(fields.slider()->maximum(), 204800u);
    EXPECT_EQ(fields.slider()->low(), 2048u);
    EXPECT_EQ(fields.slider()->high(), 100000u);

    // A second drive whose start lies past the first one's end.
    fields.setRangeFields(18446744073709551000ULL, 18446744073709551615ULL, 0, 18446744073709551615ULL);
    EXPECT_EQ(fields.startText(), "18446744073709551000");
    EXPECT_EQ(fields.slider()->low(), 18446744073709551000ULL);
    EXPECT_EQ(fields.slider()->high(), 18446744073709551615ULL);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(SectorRangeFieldsTest, SliderMovesWriteWholeSectorsIntoStartAndEnd) {
    fields.setRangeFields(0, 1000, 0, 1000);
    QSignalSpy spy(&fields, &SectorRangeFields::rangeChanged);
    CRangeSlider* slider = fields.slider();
    const int x = slider->lowPixel() + (slider->highPixel() - slider->lowPixel()) / 2;
    drag(slider, slider->lowPixel() - 2, x);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), app::kRangeChangedLow);
    EXPECT_GT(slider->low(), 0u);
    EXPECT_EQ(fields.startText(), std::to_string(slider->low()));
    EXPECT_EQ(fields.endText(), "1000");

    drag(slider, x + 5, x - 1000);
    EXPECT_EQ(fields.startText(), "0");
    EXPECT_EQ(fields.endText(), std::to_string(slider->high()));
    EXPECT_EQ(spy.at(1).at(0).toInt(), app::kRangeChangedBoth);
}

TEST_F(SectorRangeFieldsTest, TypedSectorsMoveTheSliderOnlyWhileEndIsNotBeforeStart) {
    fields.setRangeFields(100, 900, 0, 1000);
    QSignalSpy spy(&fields, &SectorRangeFields::rangeChanged);

    fields.endEdit()->selectAll();
    QTest::keyClicks(fields.endEdit(), "50");  // "5", then "50": both before Start
    EXPECT_EQ(fields.endText(), "50");
    EXPECT_EQ(fields.slider()->low(), 100u);
    EXPECT_EQ(fields.slider()->high(), 900u);

    QTest::keyClicks(fields.endEdit(), "0");  // 500
    EXPECT_EQ(fields.slider()->high(), 500u);

    fields.startEdit()->selectAll();
    QTest::keyClicks(fields.startEdit(), "x-3");  // not digits: refused by the field
    EXPECT_EQ(fields.startText(), "3");
    EXPECT_EQ(fields.slider()->low(), 3u);

    fields.startEdit()->clear();  // an empty field leaves the slider alone
    EXPECT_EQ(fields.slider()->low(), 3u);
    EXPECT_EQ(spy.count(), 0);  // typing is not a slider move
}

TEST_F(SectorRangeFieldsTest, ExplanationButtonShowsTheSectorRangeMessage) {
    QTest::mouseClick(fields.infoButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].text, app::msg::SectorRange);
    EXPECT_EQ(prompt.asked()[0].caption, "Message");
    EXPECT_EQ(prompt.asked()[0].buttons, app::PromptButtons::Ok);
}

}  // namespace
}  // namespace salvage::gui
