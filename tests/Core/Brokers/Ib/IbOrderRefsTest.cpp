/*
 * Checks the text side of the broker link: the order reference that carries ownership, protection
 * and strategy, and the message that explains a broker's rejection. The first is written by For
 * and read back by the other functions; in the second, Explain puts the broker's words through the
 * same tidying as Clean.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Brokers/Ib/BrokerRejectionReason.h"
#include "Core/Brokers/Ib/IbOrderRefs.h"

namespace ib_order_refs_test {

using vc::core::brokers::BrokerRejectionReason;
using vc::core::brokers::IbOrderRefs;

// No strategy and an empty strategy differ: the empty one still writes the colon, giving
// "QZV-BE:".
TEST(IbOrderRefsTest, For) {
    EXPECT_EQ(IbOrderRefs::For(false), "QZV");
    EXPECT_EQ(IbOrderRefs::For(true), "QZV-BE");
    EXPECT_EQ(IbOrderRefs::For(false, "hedge"), "QZV:hedge");
    EXPECT_EQ(IbOrderRefs::For(true, ""), "QZV-BE:");
}

// The split is at the first colon, so "QZV:a:b" has strategy "a:b" and "QZV:BE" is a strategy
// named BE, not a protective order. The base must match exactly, case included. A foreign
// reference gives no strategy even with a colon, while "QZV:" gives an empty one.
TEST(IbOrderRefsTest, ReadsTheBaseFirstThenTheStrategy) {
    struct Case {
        const char* ref;
        const char* base;
        bool own;
        bool protective;
        std::optional<std::string> strategy;
    };
    const Case cases[] = {
        {"QZV", "QZV", true, false, std::nullopt},
        {"QZV-BE", "QZV-BE", true, true, std::nullopt},
        {"QZV:hedge", "QZV", true, false, "hedge"},
        {"QZV-BE:hedge", "QZV-BE", true, true, "hedge"},
        {"QZV-BE:x", "QZV-BE", true, true, "x"},
        {"QZV:BE", "QZV", true, false, "BE"},
        {"QZV:", "QZV", true, false, ""},
        {"QZV:a:b", "QZV", true, false, "a:b"},
        {"OTHER:hedge", "OTHER", false, false, std::nullopt},
        {"qzv", "qzv", false, false, std::nullopt},
        {"QZV-1", "QZV-1", false, false, std::nullopt},
        {"QZV-BEX", "QZV-BEX", false, false, std::nullopt},
        {"XQZV", "XQZV", false, false, std::nullopt},
        {"", "", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IbOrderRefs::BaseOf(c.ref), c.base) << c.ref;
        EXPECT_EQ(IbOrderRefs::IsOwn(c.ref), c.own) << c.ref;
        EXPECT_EQ(IbOrderRefs::IsProtective(c.ref), c.protective) << c.ref;
        EXPECT_EQ(IbOrderRefs::StrategyOf(c.ref), c.strategy) << c.ref;
    }
}

// Tags go, line breaks become spaces and the ends are trimmed. Text of 220 characters stays whole;
// beyond that it is cut to 220 plus an ellipsis.
TEST(BrokerRejectionReasonTest, CleanMakesOneLine) {
    EXPECT_EQ(BrokerRejectionReason::Clean("  <b>Orden</b>\nrechazada  "), "Orden rechazada");
    EXPECT_EQ(BrokerRejectionReason::Clean(""), "");
    EXPECT_EQ(BrokerRejectionReason::Clean("a <> b"), "a <> b");  // not a tag
    EXPECT_EQ(BrokerRejectionReason::Clean(std::string(300, 'x')), std::string(220, 'x') + "…");
    EXPECT_EQ(BrokerRejectionReason::Clean(std::string(220, 'x')), std::string(220, 'x'));
    // Characters, not bytes: 230 "ñ" come back as 220 of them and the ellipsis.
    std::string enes;
    // Each "ñ" takes two bytes in UTF-8, so 220 of them are the first 440 bytes. Cutting by bytes
    // would leave 110.
    for (int i = 0; i < 230; ++i) enes += "ñ";
    EXPECT_EQ(BrokerRejectionReason::Clean(enes), enes.substr(0, 440) + "…");
}

// Known codes get their own explanation and code 5 the general one, each followed by the code. The
// broker's words are added at the end, tidied, and left out when empty.
TEST(BrokerRejectionReasonTest, Explain) {
    EXPECT_EQ(BrokerRejectionReason::Explain(201, ""),
              "margen insuficiente: la cuenta no tiene fondos para cubrir el margen de esta orden (prueba con menos "
              "contratos o con el micro) (código 201)");
    EXPECT_EQ(BrokerRejectionReason::Explain(10148, ""), "la orden ya estaba cancelada o ejecutada (código 10148)");
    EXPECT_EQ(BrokerRejectionReason::Explain(5, " <i>Not</i> allowed "),
              "IBKR no la acepta (código 5). IBKR dice: Not allowed");
    EXPECT_EQ(BrokerRejectionReason::Explain(110, "tick"),
              "el precio no respeta el tick mínimo del contrato (código 110). IBKR dice: tick");
}

}  // namespace ib_order_refs_test
