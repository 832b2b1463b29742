/*
 * Builds the event dialog from hand-made macro events and reads its labels by object name, so the
 * checks cover the Spanish texts that the user sees. The first test also shows the window, looks
 * for the impact colour in a grabbed picture and closes it with the keyboard. The second covers
 * events with missing figures or no direction, where a label may not exist at all.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "App/Panel/MacroEventDialog.h"
#include "Support/Pictures.h"
#include "Support/ZoneTime.h"

namespace vc::test::macro_event_dialog {
namespace {

using app::panel::MacroEventDialog;
using core::macro::MacroEvent;

const core::common::TimeZone MadridZone = core::common::TimeZone::Find("Europe/Madrid").value();

// A label that does not exist gives "(ninguno)" and not an empty text, so a test can tell a
// missing line from a blank one and needs no null check.
QString LabelText(const QDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(ninguno)");
}

TEST(MacroEventDialogTest, ExplainsTheEventWithItsFiguresAndDirection) {
    // The last two fields are the forecast and the previous figure, in that order, as the figures
    // line below shows: 0.1% / 0.3%.
    const MacroEvent cpi{"CPI m/m", "USD", Madrid(2024, 6, 12, 14, 30), "High", "0.1%", "0.3%"};
    MacroEventDialog dialog(cpi, nullptr, MadridZone);
    EXPECT_EQ(dialog.windowTitle(), "CPI m/m");
    EXPECT_EQ(dialog.width(), 600);
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight());  // not resizable
    EXPECT_EQ(LabelText(dialog, "heroTitle"), "CPI m/m");
    EXPECT_EQ(LabelText(dialog, "heroSubtitle"), "USD · miércoles 12 jun, 14:30 · impacto High");
    EXPECT_EQ(LabelText(dialog, "macroFigures"), "Previsión / anterior: 0.1% / 0.3%");
    EXPECT_TRUE(LabelText(dialog, "macroExplanation").startsWith("Índice de Precios al Consumo (inflación)."));
    EXPECT_EQ(LabelText(dialog, "macroDirection"), "Una cifra mayor que la anterior se interpreta como bajista.");
    EXPECT_EQ(dialog.findChild<QLabel*>("macroFigures")->styleSheet(), "color: #e8ecf1;");
    EXPECT_EQ(dialog.findChild<QLabel*>("macroDirection")->styleSheet(), "color: #93a0b1;");
    EXPECT_EQ(dialog.findChild<QLabel*>("sectionTitle")->text(), "QUÉ ES Y CÓMO AFECTA");

    // Enter presses "Cerrar", which closes the window.
    dialog.show();
    // The window must be on screen before it is grabbed and sent a key; otherwise the later check
    // that it is no longer visible would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.CloseButton()->isDefault());
    EXPECT_EQ(dialog.CloseButton()->text().trimmed(), "Cerrar");
    const QImage grab = dialog.grab().toImage();
    KeepPicture(grab, "macro-event-dialog.png");
    // The hero's badge is tinted with the impact's red.
    bool red = false;
    // Searches the top left 80 by 80 pixels and stops at the first clearly red one, so the exact
    // shade and place of the badge may change.
    for (int x = 0; x < 80 && !red; ++x)
        for (int y = 0; y < 80 && !red; ++y) {
            const QColor c = grab.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 110 && c.blue() < 110;
        }
    EXPECT_TRUE(red);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    // QDialog gives Rejected when a window is merely closed, so Accepted shows that Enter went
    // through the button.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(MacroEventDialogTest, NoThirdLineWithoutADirectionAndDashesForMissingFigures) {
    // With both figures missing the line has a single dash; with one missing, a dash takes its
    // place and the other figure stays on its own side.
    const struct {
        MacroEvent Event;
        const char* Figures;
        const char* Direction;  // "(ninguno)": no third line
    } cases[] = {
        {{"FOMC Statement", "USD", Madrid(2024, 6, 12, 20), "High", "", ""}, "Previsión / anterior: —", "(ninguno)"},
        {{"Treasury Auction", "USD", Madrid(2024, 6, 12, 19), "Medium", "", "4.2%"}, "Previsión / anterior: — / 4.2%",
         "(ninguno)"},
        {{"Retail Sales m/m", "USD", Madrid(2024, 6, 18, 14, 30), "High", "0.2%", ""}, "Previsión / anterior: 0.2% / —",
         "Una cifra mayor que la anterior se interpreta como alcista."},
    };
    for (const auto& c : cases) {
        MacroEventDialog dialog(c.Event, nullptr, MadridZone);
        EXPECT_EQ(LabelText(dialog, "macroFigures"), QString::fromUtf8(c.Figures)) << c.Event.Title;
        EXPECT_EQ(LabelText(dialog, "macroDirection"), QString::fromUtf8(c.Direction)) << c.Event.Title;
    }
    // The dialogs of the loop are already gone, so the auction is built again to check its
    // explanation, which speaks only of the impact level, and to keep a picture without the third
    // line.
    MacroEventDialog treasury(cases[1].Event, nullptr, MadridZone);
    EXPECT_TRUE(LabelText(treasury, "macroExplanation").startsWith("Dato de impacto medio"));
    treasury.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&treasury));
    KeepPicture(treasury.grab().toImage(), "macro-event-dialog-no-direction.png");
}

}  // namespace
}  // namespace vc::test::macro_event_dialog
