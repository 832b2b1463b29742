// The three stacked sections of the left panel and their two dividers, driven by mouse events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "App/Panel/SectionDivider.h"
#include "App/Panel/StackedSections.h"

namespace stacked_sections_test {

using vc::app::panel::SectionDivider;
using vc::app::panel::StackedSections;

// A section that asks for a given height.
class Section final : public QWidget {
public:
    explicit Section(int height) : height_(height) {}
    // Only the height matters to these tests: it is what a section asks for before the limits are
    // applied.
    QSize sizeHint() const override { return {200, height_}; }

private:
    int height_;
};

// sendEvent delivers before it returns, so the event can live on the stack. The global point is
// worked out from where the target stands at each call.
void Mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses the divider, moves it by `distance` and releases it.
void Drag(SectionDivider* divider, double distance, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(divider, QEvent::MouseButtonPress, {20, 2}, button, button);
    // A move changes no button, so the pressed one appears only in the held set; the release below
    // is the reverse, with the held set already empty.
    Mouse(divider, QEvent::MouseMove, {20, 2 + distance}, Qt::NoButton, button);
    Mouse(divider, QEvent::MouseButtonRelease, {20, 2 + distance}, button, Qt::NoButton);
}

struct Layout {
    Section* top = new Section(100);
    Section* middle = new Section(200);
    Section* bottom = new Section(200);
    // Declared after the three pointers because members are initialised in declaration order and
    // this one reads them.
    StackedSections sections{top, middle, bottom};
    // top 300, middle 200, bottom 200 with the two 5-pixel dividers
    Layout() {
        sections.resize(300, 710);
        // Qt holds back the resize event of a hidden widget until it is shown, so heights are
        // checked only after this.
        sections.show();
    }
};

TEST(StackedSectionsTest, SectionsSizeToContentWithinTheirLimitsAndTheTopTakesTheRest) {
    Section* top = new Section(50);
    Section* middle = new Section(900);
    Section* bottom = new Section(10);
    StackedSections sections(top, middle, bottom);
    sections.resize(300, 800);
    sections.show();
    // Asking for 900 is cut to 320, and the 10 asked for below is raised to 60. The top gets the
    // remaining 410, although it asked for 50.
    EXPECT_EQ(middle->height(), 320);
    EXPECT_EQ(bottom->height(), 60);
    EXPECT_EQ(top->height(), 800 - 10 - 320 - 60);
    // QRect::bottom() is top + height - 1, so 799 is the last pixel row of 800.
    EXPECT_EQ(bottom->geometry().bottom(), 799);
}

TEST(StackedSectionsTest, DividerDragsKeepEverySectionWithinItsLimits) {
    struct Case {
        const char* Name;
        bool Upper;
        double Distance;
        // Each row adds up to 700, the 710 of the window less the two dividers.
        int Top, Middle, Bottom;
    };
    for (const Case& c : {
             Case{"upper 200 up: limit 300 - 120 + 200", true, -200, 120, 380, 200},
             Case{"upper 100 down", true, 100, 400, 100, 200},
             Case{"upper far down", true, 500, 440, 60, 200},
             Case{"lower beyond the bottom", false, 500, 300, 340, 60},
             Case{"lower 300 up: the middle down to 60, then the top", false, -300, 140, 60, 500},
         }) {
        SCOPED_TRACE(c.Name);
        // A fresh layout for each case, so every distance starts from 300, 200 and 200.
        Layout l;
        Drag(c.Upper ? l.sections.UpperDivider() : l.sections.LowerDivider(), c.Distance);
        EXPECT_EQ(l.top->height(), c.Top);
        EXPECT_EQ(l.middle->height(), c.Middle);
        EXPECT_EQ(l.bottom->height(), c.Bottom);
    }
}

TEST(StackedSectionsTest, AfterADragOnlyTheTopFollowsTheWindowAndARightPressStartsNothing) {
    Layout l;
    Drag(l.sections.UpperDivider(), 0, Qt::RightButton);
    EXPECT_FALSE(l.sections.UpperDivider()->Dragging());
    l.sections.resize(300, 610);
    EXPECT_EQ(l.top->height(), 200);  // still sized by content until the first drag

    // Moving up 50 takes from the middle (200 to 150) and gives to the bottom (200 to 250). The
    // middle stays above its minimum of 60, so the top keeps its height.
    Drag(l.sections.LowerDivider(), -50);
    EXPECT_EQ(l.middle->height(), 150);
    EXPECT_EQ(l.bottom->height(), 250);
    l.sections.resize(300, 900);
    EXPECT_EQ(l.middle->height(), 150);
    EXPECT_EQ(l.bottom->height(), 250);
    // The dragged heights stay at 150 and 250, so the top absorbs all the growth and reaches 490.
    EXPECT_EQ(l.top->height(), 900 - 10 - 400);
}

}  // namespace stacked_sections_test
