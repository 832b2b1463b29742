// The chart window's ticker box: symbols of the table at once, others searched at the loopback
// gateway while the Interactive Brokers connection is up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "App/Connections/IbkrConnection.h"
#include "App/Window/TickerBox.h"
#include "Core/Market/Instruments.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"

namespace ticker_box_test {

using vc::app::TickerBox;
using vc::test::FakeTwsGateway;

// Sends a keypad Enter straight to the widget. sendEvent returns after the handler has run, so
// callers can check the effects on the next line, and the event may live on the stack.
void PressEnter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(target, &press);
}

// Holds a fake gateway, a connection to it and the lists the box's hooks write to. Each test
// builds its box as a local, so the box goes before the members its hooks refer to.
class TickerBoxTest : public ::testing::Test {
protected:
    TickerBox::Hooks Hooks(vc::app::connections::IbkrConnection* ibkr) {
        TickerBox::Hooks hooks;
        hooks.ShowSymbol = [this](const std::string& symbol) { shown_.push_back(symbol); };
        // Every notice is expected to ask for 12 seconds, whichever test raises it.
        hooks.Notice = [this](const QString& text, int seconds) {
            notices_.push_back(text.toStdString());
            EXPECT_EQ(seconds, 12);
        };
        hooks.Ibkr = ibkr;
        return hooks;
    }
    void Connect() {
        ASSERT_EQ(vc::test::RunAwaitable(ibkr_.ConnectAsync({"127.0.0.1", fake_.Port(), 6660, "", "CME"})),
                  std::nullopt);
    }
    // Runs the UI thread until the box takes input again.
    static bool Finished(const TickerBox& box) {
        // The button is disabled during a search, so its return to enabled marks the end. Events
        // are processed on each poll so that work queued for the UI thread can run.
        return vc::test::Eventually([&] {
            QApplication::processEvents();
            return box.LoadButton()->isEnabled();
        });
    }
    int Searches() const {
        int n = 0;
        // Each comparison adds 0 or 1, so the sum is the number of requests with id 81.
        for (const auto& r : fake_.Requests()) n += r.Id() == 81;
        return n;
    }

    // Members are destroyed in reverse order, so the connection goes while the gateway it talks to
    // still exists.
    FakeTwsGateway fake_;
    vc::app::connections::IbkrConnection ibkr_;
    std::vector<std::string> shown_;
    std::vector<std::string> notices_;
};

TEST_F(TickerBoxTest, AKnownSymbolShowsAtOnceAndAnUnknownOneNeedsTheConnection) {
    TickerBox box(Hooks(&ibkr_));
    EXPECT_EQ(box.Text()->placeholderText(), QStringLiteral("Ticker"));
    EXPECT_EQ(box.Text()->maxLength(), 20);
    // The spaces and lower case check that the input is trimmed and upper-cased: "  es " is shown
    // as "ES".
    box.Text()->setText(QStringLiteral("  es "));
    PressEnter(box.Text());
    EXPECT_EQ(shown_, std::vector<std::string>{"ES"});
    EXPECT_TRUE(box.Text()->text().isEmpty());

    box.Text()->setText(QStringLiteral("zzqx"));
    box.LoadButton()->click();
    EXPECT_EQ(notices_, std::vector<std::string>{"ZZQX no está en la lista: conecta con IBKR para buscarlo"});
    // A refused ticker stays in the field as typed, whereas an accepted one is cleared.
    EXPECT_EQ(box.Text()->text(), QStringLiteral("zzqx"));
    PressEnter(box.Text());  // no connection service at all: the same
    TickerBox without(Hooks(nullptr));
    without.Text()->setText(QStringLiteral("zzqx"));
    PressEnter(without.Text());
    // One notice each from the click, the Enter and the box without a connection make 3; shown_
    // still holds only ES.
    EXPECT_EQ(notices_.size(), 3u);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(Searches(), 0);
}

TEST_F(TickerBoxTest, EnterTwiceStartsOneSearch) {
    Connect();  // the gateway leaves the symbol search unanswered
    TickerBox box(Hooks(&ibkr_));
    box.Text()->setText(QStringLiteral("vcqb"));
    PressEnter(box.Text());
    PressEnter(box.Text());
    box.LoadButton()->click();
    // No events are processed since the key press, so the box must have locked itself inside the
    // handler, before the next Enter could arrive.
    EXPECT_FALSE(box.LoadButton()->isEnabled());
    EXPECT_FALSE(box.Text()->isEnabled());
    EXPECT_EQ(box.LoadButton()->text(), QStringLiteral("Buscando…"));
    // The request has to reach the gateway before counting, or the count could be read too early.
    ASSERT_TRUE(fake_.WaitForRequest(81));
    EXPECT_EQ(Searches(), 1);
    EXPECT_TRUE(notices_.empty());
}

TEST_F(TickerBoxTest, ASearchShowsTheMatchOfTheSameSymbolOrSaysItFoundNone) {
    vc::test::FakeContract sample;
    sample.Symbol = "VCQC";
    sample.SecType = "STK";
    sample.PrimaryExchange = "NASDAQ";
    vc::test::FakeContractDetails details;
    details.Contract = sample;
    details.MinTick = 0.01;
    details.LongName = "VC QUOTES C";
    // The same canned answer serves both searches below, so only the typed text decides the
    // outcome: VCQ differs from the returned VCQC and is refused, while VCQC matches.
    fake_.SetSymbolSamples({{sample, {}}});
    fake_.SetContractDetails({details});
    Connect();
    TickerBox box(Hooks(&ibkr_));

    box.Text()->setText(QStringLiteral("vcq"));  // only VCQC comes back: not the same symbol
    PressEnter(box.Text());
    ASSERT_TRUE(Finished(box));
    EXPECT_EQ(notices_, std::vector<std::string>{"IBKR no encuentra un activo con el ticker VCQ"});
    EXPECT_TRUE(shown_.empty());
    // A failed search must unlock the field and restore the button text, or the second search
    // could not be entered.
    EXPECT_TRUE(box.Text()->isEnabled());
    EXPECT_EQ(box.LoadButton()->text(), QStringLiteral("Cargar"));

    box.Text()->setText(QStringLiteral(" vcqc"));
    PressEnter(box.Text());
    ASSERT_TRUE(Finished(box));
    EXPECT_EQ(shown_, std::vector<std::string>{"VCQC"});
    EXPECT_TRUE(box.Text()->text().isEmpty());
    // A found contract must also end up in the instrument table, with the security type the
    // gateway gave. The table is reached through a static call rather than the fixture, so the
    // other tests use different tickers.
    ASSERT_TRUE(vc::core::market::Instruments::Find("VCQC"));
    EXPECT_EQ(vc::core::market::Instruments::Find("VCQC")->SecType, "STK");
}

}  // namespace ticker_box_test
