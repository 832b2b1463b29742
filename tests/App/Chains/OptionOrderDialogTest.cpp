// The option order dialog: its opening price and texts from the plan, the price checks, the amount
// line, and a real order sent through the option-order link to the fake gateway with its updates.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QDoubleSpinBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "App/Chains/OptionOrderDialog.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Legal/LegalGate.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Common/AmountPrivacy.h"
#include "Ibkr/TwsOptionOrders.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"

namespace option_order_dialog_test {

using namespace std::chrono_literals;
using vc::app::ConfirmDialog;
using vc::app::chains::OptionOrderDialog;
using vc::app::legal::LegalGate;
using vc::core::legal::LegalAcceptance;
using vc::core::options::OptionOrderLeg;
using vc::core::options::OptionOrderPlan;
using vc::core::options::OptionRight;
using vc::core::options::StrategyLeg;
using vc::ibkr::TwsOptionOrders;
using vc::test::FakeContractDetails;
using vc::test::FakeOrder;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunUntil;

namespace {

// Builds one SPY leg; the fixed expiry of 20991117 lies far enough ahead that the contract does
// not lapse as the tests age. The sign of the quantity carries the direction, so -1 is a sold
// contract while the price stays positive.
StrategyLeg Leg(OptionRight right, double strike, int quantity, double price) {
    StrategyLeg leg;
    leg.Underlying = "SPY";
    leg.Expiry = "20991117";
    leg.TradingClass = "SPY";
    leg.Multiplier = 100;
    leg.Right = right;
    leg.Strike = strike;
    leg.Quantity = quantity;
    leg.Price = price;
    return leg;
}

// One put sold at 1.20. The last value is the net price per share, negative because money comes
// in, yet the dialog shows a lone leg as a positive 1.20.
OptionOrderPlan SoldPut() { return {{{Leg(OptionRight::Put, 500, -1, 1.2), 1, "SELL"}}, 1, -1.2}; }

// A two-leg call spread, two units of it. The sold leg is priced at 4 - natural, so bought minus
// sold gives back the requested net: for 3.12 the legs are 4 and 0.88, for -2.37 they are 4 and
// 6.37.
OptionOrderPlan Combo(double natural) {
    return {{{Leg(OptionRight::Call, 510, 1, 4), 1, "BUY"}, {Leg(OptionRight::Call, 520, -1, 4 - natural), 1, "SELL"}},
            2,
            natural};
}

// Only the port varies between tests. The account stays DU111111 even where the dialog reads REAL,
// so the port decides between paper and real, not the account's name.
std::shared_ptr<TwsOptionOrders> Link(int port) {
    return std::make_shared<TwsOptionOrders>(vc::ibkr::TwsConnectionSettings{"127.0.0.1", port, 1005, "DU111111", "CME"},
                                             vc::ibkr::TwsOptionOrdersTimeouts{2s, 2s, 2s});
}

TEST(OptionOrderDialogTest, OpeningPriceCaptionAndAmount) {
    struct Case {
        OptionOrderPlan plan;
        double price;
        QString caption, amount;
    };
    // The amount is the opening price × 100 shares × units: 1.20 × 100 × 1 = 120, 2.37 × 100 × 2 =
    // 474. The last combo opens at 3.10 rather than its natural 3.12, and its amount follows the
    // box: 3.10 × 100 × 2 = 620, not 624.
    const Case cases[] = {
        {SoldPut(), 1.20, "Límite por acción (mínimo que cobras)", "Crédito 120.00"},
        {Combo(-2.37), -2.37, "Límite neto por acción (negativo = crédito, positivo = débito)", "Crédito 474.00"},
        {Combo(3.12), 3.10, "Límite neto por acción (negativo = crédito, positivo = débito)", "Débito 620.00"},
    };
    for (const Case& c : cases) {
        OptionOrderDialog dialog(c.plan, Link(4002));
        EXPECT_DOUBLE_EQ(dialog.PriceBox()->value(), c.price);
        EXPECT_EQ(dialog.Caption()->text(), c.caption);
        EXPECT_EQ(dialog.AmountLine()->text(), c.amount);
        // The dialog is never shown here, so isVisible() would be false whatever the button's
        // state; isVisibleTo tells whether it would appear with the dialog.
        EXPECT_FALSE(dialog.CancelButton()->isVisibleTo(&dialog));
    }
}

// These checks are answered by the dialog itself, so the link points at a port that refuses
// connections.
TEST(OptionOrderDialogTest, PriceChecksAndTheWorsePriceWarning) {
    OptionOrderDialog combo(Combo(3.12), Link(FakeTwsGateway::RefusedPort()));
    // Exactly the natural price: the limit of the range that draws no warning.
    combo.PriceBox()->setValue(3.12);
    EXPECT_TRUE(combo.AmountLine()->styleSheet().contains(OptionOrderDialog::Grey));
    // 0.08 above the natural 3.12 means paying more than needed, so the amount line gains the
    // warning and turns amber.
    combo.PriceBox()->setValue(3.20);
    EXPECT_TRUE(combo.AmountLine()->text().endsWith("pagarías más (o cobrarías menos) de lo necesario"));
    EXPECT_TRUE(combo.AmountLine()->styleSheet().contains(OptionOrderDialog::Amber));
    combo.PriceBox()->setValue(-2.37);  // a credit is allowed; zero is not
    EXPECT_EQ(combo.PriceProblem(), "");
    combo.PriceBox()->setValue(0);
    // Even a validation is stopped by a bad price before it reaches the link.
    combo.Submit(true);
    EXPECT_EQ(combo.ResultLine()->text(), "El precio del combinado no puede ser cero");
    EXPECT_TRUE(combo.ValidateButton()->isEnabled());  // nothing sent, never busy

    OptionOrderDialog single(SoldPut(), Link(FakeTwsGateway::RefusedPort()));
    // A single option is quoted as a positive price in either direction, so zero gets its own
    // message, different from the combo's.
    single.PriceBox()->setValue(0);
    EXPECT_EQ(single.PriceProblem(), "El precio de una opción suelta debe ser mayor que cero");

    // The switch is shared by the whole process. It is set before the price changes so that the
    // rewritten line picks it up, and cleared afterwards so that later tests see amounts again.
    vc::core::common::AmountPrivacy::Set(true);
    single.PriceBox()->setValue(1.25);
    // Hiding covers the figure only; the word for credit stays readable.
    EXPECT_EQ(single.AmountLine()->text(), "Crédito ••••");
    vc::core::common::AmountPrivacy::Set(false);
}

// The process's acceptance store for one test: the order-risk notice accepted or not.
struct OrderRiskStore {
    // Installs a store kept in memory, so a test neither reads nor changes an acceptance saved on
    // disk. Keep the object alive for as long as the dialog may consult the gate.
    explicit OrderRiskStore(bool accepted) {
        auto store = std::make_shared<LegalAcceptance>(LegalAcceptance::InMemory());
        if (accepted) store->AcceptOrderRisk();
        LegalGate::UseStore(store);
    }
    // Puts in a fresh store with nothing accepted instead of restoring the previous one, so an
    // acceptance cannot leak into the next test.
    ~OrderRiskStore() { LegalGate::UseStore(std::make_shared<LegalAcceptance>(LegalAcceptance::InMemory())); }
};

// The question asked over the dialog, once it is shown.
ConfirmDialog* Question(QWidget& over) {
    // Polls while events run, because the question may appear only after Submit has returned. The
    // result is null if none was found, so callers assert it before use.
    ConfirmDialog* found = nullptr;
    RunUntil([&] { return (found = over.findChild<ConfirmDialog*>()) != nullptr && found->isVisible(); });
    return found;
}

TEST(OptionOrderDialogTest, ARealOrderFreezesThePriceAndFollowsOnlyItsOwnUpdates) {
    // With the notice already accepted, the REAL confirmation is the only question left to answer.
    const OrderRiskStore accepted(true);
    FakeTwsGateway fake;
    FakeContractDetails put;
    // The contract repeats the leg of SoldPut: SPY, 20991117, strike 500, put, multiplier 100.
    put.Contract = {601, "SPY", "OPT", "20991117", 500, "P", "100", "SMART", "", "USD", "", "SPY"};
    fake.SetContractDetails({put});
    // Message 3 is the place-order request, and its second field is the order id. Echoing that id
    // in the open-order reply lets the link match the answer to its order.
    fake.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() != 3) return;
        FakeOrder o;
        o.OrderId = std::stoi(r.Fields[1]);
        c.Send(FakeTwsFrames::OpenOrder(c.Version(), o));
    });
    OptionOrderDialog dialog(SoldPut(), Link(fake.Port()));
    dialog.Submit(false);
    // The button is disabled as soon as Submit returns, before the question is answered, so a
    // second click cannot start another order.
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
    // Not a paper port: the REAL order is confirmed first.
    ConfirmDialog* real = Question(dialog);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->windowTitle(), "Enviar orden REAL de opciones");
    real->ActionButton()->click();
    ASSERT_TRUE(RunUntil([&] { return dialog.Sent(); }));
    EXPECT_EQ(dialog.ResultLine()->text(), "Orden #1 enviada · estado Submitted");
    // Once an order is out, sending and the price are locked, while validating and cancelling
    // remain available.
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
    EXPECT_FALSE(dialog.PriceBox()->isEnabled());
    EXPECT_TRUE(dialog.ValidateButton()->isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isVisibleTo(&dialog));

    // The foreign update goes first on purpose: had the dialog taken it, the line would read
    // Filled with 1 contract at 1.1 instead of 2 at 1.35.
    fake.SendToAll(FakeTwsFrames::OrderStatus(7, "Filled", "1", "0", 1.1, 1, 0, 1.1, 1005));  // not this dialog's
    fake.SendToAll(FakeTwsFrames::OrderStatus(1, "Filled", "2", "0", 1.35, 1, 0, 1.35, 1005));
    ASSERT_TRUE(RunUntil([&] { return dialog.ResultLine()->text().contains("Filled"); }));
    EXPECT_EQ(dialog.ResultLine()->text(), "Orden #1 · Filled · ejecutadas 2 a 1,35");
    // A filled order has nothing left to cancel, and sending stays locked.
    EXPECT_FALSE(dialog.CancelButton()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
}

// A real order without the order-risk notice accepted, or without the REAL confirmation, is
// refused with its reason and nothing reaches the gateway; a what-if validation needs neither.
TEST(OptionOrderDialogTest, ARealOrderNeedsTheOrderRiskNoticeAndTheRealConfirmation) {
    FakeTwsGateway fake;
    FakeContractDetails put;
    put.Contract = {601, "SPY", "OPT", "20991117", 500, "P", "100", "SMART", "", "USD", "", "SPY"};
    fake.SetContractDetails({put});
    // Counts place-order requests, what-if ones included, since both arrive as message 3.
    const auto placed = [&] { return fake.RequestsWithId(3).size(); };
    struct Case {
        const char* Name;
        bool Accepted;    // the notice, before the order
        bool AcceptNow;   // the notice's question, when asked
        const char* Text; // the result line
    };
    // The three ways to stop a real order: at the notice, at the REAL question just after
    // accepting the notice, and at the REAL question with the notice accepted earlier.
    const Case cases[] = {
        {"notice refused", false, false, OptionOrderDialog::RiskNotAcceptedText},
        {"notice accepted, REAL refused", false, true, OptionOrderDialog::NotConfirmedText},
        {"notice accepted before, REAL refused", true, false, OptionOrderDialog::NotConfirmedText},
    };
    for (const Case& c : cases) {
        // Declared before the dialog, so it is destroyed after it and the dialog never outlives
        // its store.
        const OrderRiskStore store(c.Accepted);
        OptionOrderDialog dialog(SoldPut(), Link(fake.Port()));
        dialog.Submit(false);
        if (!c.Accepted) {
            ConfirmDialog* notice = Question(dialog);
            ASSERT_NE(notice, nullptr) << c.Name;
            EXPECT_EQ(notice->windowTitle(), "Activar el envío de órdenes reales") << c.Name;
            (c.AcceptNow ? notice->ActionButton() : notice->CancelButton())->click();
            // Flushes pending deleteLater calls. A closed notice still waiting for deletion would
            // remain a child of the dialog, and the next search could find it instead of the REAL
            // question.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The REAL question comes only after the notice has been accepted, now or before.
        if (c.Accepted || c.AcceptNow) {
            ConfirmDialog* real = Question(dialog);
            ASSERT_NE(real, nullptr) << c.Name;
            real->CancelButton()->click();
        }
        ASSERT_TRUE(RunUntil([&] { return dialog.ResultLine()->text() == QString::fromUtf8(c.Text); }))
            << c.Name << ": " << dialog.ResultLine()->text().toStdString();
        // A refusal leaves the dialog ready for another try.
        EXPECT_TRUE(dialog.SendButton()->isEnabled()) << c.Name;
        EXPECT_FALSE(dialog.Sent()) << c.Name;
        // An acceptance given during the order is kept even when the REAL question is then
        // refused.
        EXPECT_EQ(LegalGate::Store().OrderRiskAccepted(), c.Accepted || c.AcceptNow) << c.Name;
    }
    // One gateway serves all three cases, so this single count covers them all.
    EXPECT_EQ(placed(), 0u);

    const OrderRiskStore refused(false);
    // Installed only now, since no earlier case may place anything. The reply is marked what-if
    // and carries a margin change, as for an order that is checked but not placed.
    fake.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() != 3) return;
        FakeOrder o;
        o.OrderId = std::stoi(r.Fields[1]);
        o.WhatIf = true;
        o.InitMarginChange = "350";
        o.MarginCurrency = "USD";
        c.Send(FakeTwsFrames::OpenOrder(c.Version(), o));
    });
    OptionOrderDialog dialog(SoldPut(), Link(fake.Port()));
    dialog.Submit(true);
    ASSERT_TRUE(RunUntil([&] { return dialog.ResultLine()->text().startsWith("IBKR acepta la orden"); }));
    EXPECT_EQ(dialog.findChild<ConfirmDialog*>(), nullptr) << "a validation asks nothing";
    // The count was 0 before, so this one request is the validation.
    EXPECT_EQ(placed(), 1u);
}

// The outcome is handed straight to the dialog, with no gateway involved. An order without an
// answer may still be live, so it counts as sent and keeps its cancel button.
TEST(OptionOrderDialogTest, AnUnconfirmedRealOrderStaysCancellableAndReadsAmber) {
    OptionOrderDialog dialog(SoldPut(), Link(4002));
    dialog.OnOutcome(false, {9, true, "Sin respuesta", std::string(TwsOptionOrders::UnconfirmedText), {}, {}, {}, {}});
    EXPECT_TRUE(dialog.Sent());
    EXPECT_TRUE(dialog.CancelButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.ResultLine()->text(), "Orden #9 enviada · estado Sin respuesta · IBKR no ha confirmado la orden "
                                           "todavía: míralo en TWS antes de reenviarla");
    EXPECT_TRUE(dialog.ResultLine()->styleSheet().contains(OptionOrderDialog::Amber));
    dialog.OnUpdated({8, "Cancelled", 0, 0});  // another order: nothing
    EXPECT_TRUE(dialog.CancelButton()->isVisibleTo(&dialog));
}

TEST(OptionOrderDialogTest, PaperPortsOnlyReadAsPaper) {
    // Only 4002 and 7497 read as paper. An unfamiliar port such as 5000 counts as real, so a
    // custom setup is never shown as paper by mistake.
    for (const int port : {4001, 7496, 4002, 7497, 5000}) {
        OptionOrderDialog dialog(Combo(-2.37), Link(port));
        const bool paper = port == 4002 || port == 7497;
        const auto labels = dialog.findChildren<QLabel*>();
        // Searches every label for the exact text, so the check does not depend on where the
        // account line sits.
        const bool real = std::any_of(labels.begin(), labels.end(),
                                      [](const QLabel* l) { return l->text() == "Cuenta DU111111 · REAL"; });
        EXPECT_EQ(real, !paper) << port;
        if (port == 4001 || port == 4002) {
            dialog.resize(680, dialog.sizeHint().height());
            vc::test::KeepPicture(dialog.grab().toImage(),
                                  port == 4001 ? "option_order_dialog_live.png" : "option_order_dialog_paper.png");
        }
    }
}

}  // namespace

}  // namespace option_order_dialog_test
