/*
 * Pins the exact wording, number formats and colours that PanelTexts produces for the trading
 * panel. The tests pass literal values or hand-built snapshots to its static functions and compare
 * whole strings, so a changed space, accent or decimal mark fails. No panel model or context is
 * needed. The only shared state is the hidden-money flag, which one test turns on and has to turn
 * off again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Brokers/Money.h"
#include "Core/Panel/PanelTexts.h"

using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::core::panel::PanelTexts;

TEST(PanelTextsTest, StatusChipAndTitle) {
    struct Case {
        bool session, simulated, replay, real;
        const char* chip;
        const char* title;
    };
    // The replay flag changes the title but not the chip, which stays blue as for any simulated
    // session. For the other sessions, real chooses between REAL and PAPER, and only those two
    // titles name the account, although U123 is passed for every row.
    const Case cases[] = {
        {false, false, false, false, "#696969", "Sin sesión de operativa"},
        {true, true, false, false, "#1f6feb", "SIMULADO · MESZ6 · no sale nada al broker"},
        {true, true, true, false, "#1f6feb", "REPLAY · MESZ6 · no sale nada al broker"},
        {true, false, false, true, "#a8433b", "REAL · U123 · MESZ6"},
        {true, false, false, false, "#9a6700", "PAPER · U123 · MESZ6"},
    };
    for (const Case& c : cases) {
        // The title is streamed so that a failed chip check tells which row it was.
        EXPECT_EQ(PanelTexts::ChipColor(c.session, c.simulated, c.real), c.chip) << c.title;
        EXPECT_EQ(PanelTexts::Title(c.session, c.simulated, c.replay, c.real, "U123", "MESZ6"), c.title);
    }
}

TEST(PanelTextsTest, PositionLineUsesSignedQuantityAndSpanishDecimals) {
    auto snapshot = [](int quantity, double average) {
        auto s = std::make_shared<TradingSnapshot>();
        s->PositionQuantity = quantity;
        s->AveragePrice = average;
        return std::shared_ptr<const TradingSnapshot>(s);
    };
    // No snapshot gives a dash, while a snapshot with quantity 0 reads as flat: unknown and flat
    // must not look alike.
    EXPECT_EQ(PanelTexts::Position(nullptr), "Posición: —");
    EXPECT_EQ(PanelTexts::Position(snapshot(0, 0)), "Posición: plana");
    EXPECT_EQ(PanelTexts::Position(snapshot(-2, 4510.25)), "Posición: -2 @ 4510,25");
    // The helper returns a pointer to const, so the flags are set on a fresh copy.
    auto stale = std::make_shared<TradingSnapshot>(*snapshot(-1, 4510.25));
    stale->PositionStale = true;
    EXPECT_EQ(PanelTexts::Position(stale), "Posición: -1 @ 4510,25 · sin confirmar por el bróker (según las ejecuciones)");
    // PositionStale is still set: the unknown flag replaces the ending of the warning, and
    // quantity and average remain visible.
    stale->PositionUnknown = true;
    EXPECT_EQ(PanelTexts::Position(stale),
              "Posición: -1 @ 4510,25 · sin confirmar por el bróker y con ejecuciones que no cuadran: compruébala en el bróker");
    EXPECT_EQ(PanelTexts::Position(snapshot(3, 5000)), "Posición: +3 @ 5000,00");
    auto unread = std::make_shared<TradingSnapshot>(*snapshot(0, 0));
    // A position that was not loaded shows the dash even though its quantity is 0, so it is not
    // taken for flat; the warning still follows.
    unread->PositionLoaded = false;
    unread->PositionStale = unread->PositionUnknown = true;
    EXPECT_EQ(PanelTexts::Position(unread),
              "Posición: — · sin confirmar por el bróker y con ejecuciones que no cuadran: compruébala en el bróker");
}

TEST(PanelTextsTest, AHeldPositionIsNamedBySideSizeAndContract) {
    // The sign picks Largo or Corto and the size is printed without it. Prices here use a decimal
    // point, unlike the position line, and an empty result drops the separator too.
    EXPECT_EQ(PanelTexts::HeldPosition(1, "MES", 6711.75, "Abierto: +4 ticks · +$5.00"),
              "Largo 1 MES @ 6711.75 · Abierto: +4 ticks · +$5.00");
    EXPECT_EQ(PanelTexts::HeldPosition(-2, "ES", 6700, ""), "Corto 2 ES @ 6700.00");
}

TEST(PanelTextsTest, OpenResultTicksMoneyAndColour) {
    // 2.0 points at 0.25 per tick are 8 ticks; 2.0 x 2 contracts x 5 make $20.00. Ticks are not
    // multiplied by the quantity.
    EXPECT_EQ(PanelTexts::Result(2.0, 2, 0.25, 5), "Abierto: +8 ticks · +$20.00");
    // The first argument already carries the sign of the result: the short quantity counts by its
    // size, so -0.125 x 1 x 50 is -$6.25 and not a gain.
    EXPECT_EQ(PanelTexts::Result(-0.125, -1, 0.25, 50), "Abierto: -0.5 ticks · -$6.25");
    EXPECT_EQ(PanelTexts::ResultColor(1), "#3fb950");
    EXPECT_EQ(PanelTexts::ResultColor(-1), "#f85149");
    EXPECT_EQ(PanelTexts::ResultColor(0), "#808080");
    // The flag is global to the process and masks the money but not the ticks. Left on, it would
    // change the texts that later tests in the same run expect.
    vc::core::brokers::Money::SetHidden(true);
    EXPECT_EQ(PanelTexts::Result(2.0, 2, 0.25, 5), "Abierto: +8 ticks · ••••");
    vc::core::brokers::Money::SetHidden(false);
}

TEST(PanelTextsTest, SuccessAndQuestionTexts) {
    EXPECT_EQ(PanelTexts::LimitSent(Side::Buy, 2, 5012.25), "Buy limit 2 @ 5012.25 enviada");
    EXPECT_EQ(PanelTexts::MarketSent(Side::Sell, 1), "Sell a mercado 1 enviada");
    EXPECT_EQ(PanelTexts::ChartOrderSent(Side::Sell, OrderKind::Stop, 1, 4990.5), "Sell Stop 1 @ 4990.50 enviada");
    EXPECT_EQ(PanelTexts::CloseAllQuestion(-3),
              "Se cerrará a mercado la posición (-3) y se cancelarán las órdenes pendientes.");
    EXPECT_EQ(PanelTexts::CloseAllQuestion(2),
              "Se cerrará a mercado la posición (+2) y se cancelarán las órdenes pendientes.");
    // With no position the sentence about closing is dropped and only the cancellation is
    // announced.
    EXPECT_EQ(PanelTexts::CloseAllQuestion(0), "Se cancelarán las órdenes pendientes.");
    // The distance shown is the offset plus one tick: 2 + 1 = 3.
    EXPECT_EQ(PanelTexts::BreakEvenTooClose(2), "El BE no puede quedar a menos de 3 ticks de la entrada (offset 2 + 1 tick)");
}

// What the exits of a filled entry came to, covered legs included.
TEST(PanelTextsTest, ExitsPlacedNamesTheOrdersThatCoverALeg) {
    using Covered = std::vector<PanelTexts::CoveredLeg>;
    // A leg that is neither placed nor covered gets the hint to drag its chip. The number of
    // covering orders sets the grammar: one gives "lo cubre la orden", two give "lo cubren las
    // órdenes".
    const struct {
        std::vector<std::string> placed;
        Covered covered;
        std::string text;
    } cases[] = {
        {{"SL", "TP"}, {}, "Entrada ejecutada: SL y TP colocados"},
        {{}, {}, "Entrada ejecutada sin SL ni TP: arrastra los chips SL y TP para colocarlos"},
        {{"SL"}, {}, "Entrada ejecutada: SL colocado, sin TP (arrastra el chip TP para colocarlo)"},
        {{}, {{"SL", {"Buy stop @ 5010.00"}}, {"TP", {"Buy limit @ 4980.00", "Buy limit @ 4975.00"}}},
         "Entrada ejecutada: el SL lo cubre la orden Buy stop @ 5010.00 ya activa; el TP lo cubren las órdenes Buy "
         "limit @ 4980.00 y Buy limit @ 4975.00 ya activas"},
        {{}, {{"TP", {"Sell limit @ 5078.25"}}},
         "Entrada ejecutada: el TP lo cubre la orden Sell limit @ 5078.25 ya activa, sin SL (arrastra el chip SL para "
         "colocarlo)"},
    };
    for (const auto& c : cases) EXPECT_EQ(PanelTexts::ExitsPlaced(c.placed, c.covered), c.text);
    // Three orders check the joining: a comma between the first two and "y" before the last. The
    // filled leg is passed before the one that was covered.
    EXPECT_EQ(PanelTexts::CoverCancelled({"Sell limit @ 1.00", "Sell limit @ 2.00", "Sell limit @ 3.00"}, "SL", "TP"),
              "Se ejecutó el SL y con él se cancelaron las órdenes Sell limit @ 1.00, Sell limit @ 2.00 y Sell limit "
              "@ 3.00, que cubrían el TP");
}
