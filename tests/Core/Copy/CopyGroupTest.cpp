/*
 * Checks the copy-group rules that work on plain values, with no files or trading sessions: who
 * belongs to a group, whether it is valid, how an order is spread over its accounts and which
 * slave order matches a master order. Validation and planning both stop at the first problem and
 * report it as text, so several cases break two rules at once to pin down which is checked first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Copy/CopyFanOut.h"
#include "Core/Copy/CopyGroupRules.h"

namespace copy_group_test {

using namespace vc::core::copy;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;

namespace {

// Each call allocates a new list, so two groups built from equal arguments still compare unequal.
CopyGroup Group(std::string name, std::string master, std::vector<CopyLink> slaves) {
    return {std::move(name), std::move(master), std::make_shared<const std::vector<CopyLink>>(std::move(slaves))};
}

TEST(CopyGroupTest, MembersAndDestination) {
    const CopyGroup group = Group("Fondo", "M1", {{"S1", 2}, {"S2", 3}});
    // The master is listed first and always counts with multiplier 1.
    EXPECT_EQ(group.Members(), (std::vector<CopyLink>{{"M1", 1}, {"S1", 2}, {"S2", 3}}));
    EXPECT_EQ(group.Destination(), "grupo:Fondo");
    EXPECT_NE(group, Group("Fondo", "M1", {{"S1", 2}, {"S2", 3}}));  // the slave lists differ in identity
}

TEST(CopyGroupTest, ValidateReportsTheFirstProblem) {
    const std::string twice = "Una misma cuenta no puede estar dos veces en el grupo";
    const std::string multiplier = "El multiplicador de cada esclava va de 1 a 5";
    struct Case {
        CopyGroup group;
        std::optional<std::string> expected;
    };
    // The order is name, master, at least one slave, repeated accounts, multiplier. A name of
    // blanks counts as missing, whereas a blank master is accepted. Empty slave accounts pass one
    // at a time, but two of them are a repetition.
    const Case cases[] = {
        {Group("G", "M", {{"S", 1}, {"T", 5}}), std::nullopt},
        {Group("   ", "", {}), "El grupo necesita un nombre"},
        {Group("G", "", {}), "El grupo necesita una cuenta maestra"},
        {Group("G", " ", {{"S", 1}}), std::nullopt},  // only emptiness is tested
        {Group("G", "M", {}), "El grupo necesita al menos una cuenta esclava"},
        {Group("G", "M", {{"M", 9}}), twice},  // before the multiplier
        {Group("G", "M", {{"S", 1}, {"S", 1}}), twice},
        {Group("G", "M", {{"m", 1}}), std::nullopt},  // letter case makes another account
        {Group("G", "M", {{"S", 0}}), multiplier},
        {Group("G", "M", {{"S", 6}}), multiplier},
        {Group("G", "M", {{"", 1}}), std::nullopt},
        {Group("G", "M", {{"", 1}, {"", 2}}), twice},
    };
    for (const Case& c : cases) EXPECT_EQ(CopyGroupRules::Validate(c.group, 5), c.expected) << c.group.Name;
}

TEST(CopyGroupTest, PlanPlace) {
    const CopyGroup group = Group("G", "M", {{"S", 2}});
    const auto ready = [](const std::string&) { return true; };
    EXPECT_EQ(CopyFanOut::PlanPlace(group, 3, 5, ready).Refusal,
              "3 × 2 contratos en S supera el máximo de 5 por orden; no se envía nada");
    // The master's own 3 contracts would fit under 5, yet the plan holds no orders at all: one
    // member over the limit stops everyone.
    EXPECT_TRUE(CopyFanOut::PlanPlace(group, 3, 5, ready).Orders.empty());
    // Both members are over the limit here (6 × 1 and 6 × 2); the master is named because it is
    // checked first.
    EXPECT_EQ(CopyFanOut::PlanPlace(group, 6, 5, ready).Refusal,
              "6 × 1 contratos en M supera el máximo de 5 por orden; no se envía nada");
    const FanOutPlan allowed = CopyFanOut::PlanPlace(group, 2, 4, ready);  // equal to the maximum is allowed
    EXPECT_TRUE(allowed.IsAllowed());
    EXPECT_EQ(allowed.Orders, (std::vector<std::pair<std::string, std::int32_t>>{{"M", 2}, {"S", 4}}));
    // Readiness is checked for every member before any quantity.
    EXPECT_EQ(CopyFanOut::PlanPlace(group, 9, 5, [](const std::string& a) { return a != "S"; }).Refusal,
              "S no está lista; no se envía nada");
    EXPECT_EQ(CopyFanOut::Refuse("x"), (FanOutPlan{{}, "x"}));
}

TEST(CopyGroupTest, FindTwin) {
    // A twin shares side, kind and price with the master's order. Id and quantity are ignored,
    // since a slave's quantity is scaled by its multiplier.
    const Order master(1, Side::Buy, OrderKind::Limit, 100, 1);
    const Order otherQuantity(7, Side::Buy, OrderKind::Limit, 100, 3);
    // Differs from the master's order only in its id and the last flag, and that flag alone rules
    // it out.
    const Order external(5, Side::Buy, OrderKind::Limit, 100, 1, false, true);
    const Order otherKind(6, Side::Buy, OrderKind::Stop, 100, 1);
    const Order otherSide(8, Side::Sell, OrderKind::Limit, 100, 1);
    const Order otherPrice(9, Side::Buy, OrderKind::Limit, 100.25, 1);
    // The match is placed last, so the search has to pass over each near miss before reaching it.
    EXPECT_EQ(CopyFanOut::FindTwin(master, {external, otherKind, otherSide, otherPrice, otherQuantity}), otherQuantity);
    EXPECT_EQ(CopyFanOut::FindTwin(master, {external, otherKind, otherSide, otherPrice}), std::nullopt);
}

}  // namespace

}  // namespace copy_group_test
