/*
 * Checks the JSON text made of Rithmic messages: a login's password is masked on each printing
 * route tried here, while its other fields, and messages without a password, come out unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include <gmock/gmock.h>

#include "Rithmic/RithmicMessageText.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_login.pb.h"

using testing::HasSubstr;
using testing::Not;
using vc::rithmic::RithmicMessageText;

namespace {

rti::RequestLogin Login() {
    rti::RequestLogin login;
    login.set_template_id(10);
    login.set_user("trader");
    login.set_password("s3cr3t-Clave");
    login.set_system_name("Rithmic Paper Trading");
    return login;
}

}  // namespace

TEST(RithmicMessageTextTest, NoTextFormOfALoginShowsItsPassword) {
    const rti::RequestLogin login = Login();
    // GoogleTest picks its printer by static type, so the base reference takes a different route
    // from the concrete login and needs its own check.
    const google::protobuf::Message& generic = login;
    const std::string texts[] = {
        RithmicMessageText::Json(login),
        testing::PrintToString(login),    // what a failed expectation prints
        testing::PrintToString(generic),  // ... also through the base type
    };
    for (const std::string& text : texts) {
        EXPECT_THAT(text, Not(HasSubstr("s3cr3t-Clave")));
        // The mask has 8 asterisks for a 12-character password, so it doesn't give away the
        // length.
        EXPECT_THAT(text, HasSubstr("\"password\":\"********\""));
        EXPECT_THAT(text, HasSubstr("\"user\":\"trader\""));
        EXPECT_THAT(text, HasSubstr("\"systemName\":\"Rithmic Paper Trading\""));
    }
    EXPECT_EQ(login.password(), "s3cr3t-Clave");  // the message itself is untouched
}

TEST(RithmicMessageTextTest, OtherMessagesAndAnAbsentPasswordAreShownAsTheyAre) {
    rti::RequestLogin noPassword;
    noPassword.set_template_id(10);
    // Comparing the whole string proves that an unset password adds no masked entry.
    EXPECT_EQ(RithmicMessageText::Json(noPassword), "{\"templateId\":10}");

    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(5000.25);
    // Field order counts in this exact match, and it isn't the order of the setters above.
    EXPECT_EQ(RithmicMessageText::Json(trade), "{\"tradePrice\":5000.25,\"symbol\":\"ESZ5\",\"templateId\":150}");
}
