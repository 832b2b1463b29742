/*
 * Checks the table that leads from a numeric template id to a protobuf message type, and the
 * parsing of raw bodies that relies on it. Bodies come from serializing a real message or from
 * WireBytes, which writes fields one by one and can therefore produce input no serializer would.
 * TryParse reads the id out of the body, picks the type by it and ends in one of three ways: a
 * message, false with a null message, or a RithmicException for broken bytes. The id reader is
 * also held against protobuf's own parse of Base, so that both agree on unusual input.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>

#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicTemplates.h"
#include "Rithmic/Rti/base.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Support/WireBytes.h"

using vc::rithmic::RithmicException;
using vc::rithmic::RithmicTemplates;
using vc::test::BytesOf;
using vc::test::WireBytes;

TEST(RithmicTemplatesTest, MapsExactlyTheProtocolIdsToTheirMessageTypes) {
    const std::map<int, std::string> expected = {
        {10, "RequestLogin"},
        {11, "ResponseLogin"},
        {12, "RequestLogout"},
        {13, "ResponseLogout"},
        {16, "RequestRithmicSystemInfo"},
        {17, "ResponseRithmicSystemInfo"},
        {18, "RequestHeartbeat"},
        {19, "ResponseHeartbeat"},
        {75, "Reject"},
        {77, "ForcedLogout"},
        {100, "RequestMarketDataUpdate"},
        {101, "ResponseMarketDataUpdate"},
        {109, "RequestSearchSymbols"},
        {110, "ResponseSearchSymbols"},
        {113, "RequestFrontMonthContract"},
        {114, "ResponseFrontMonthContract"},
        {150, "LastTrade"},
        {151, "BestBidOffer"},
        {200, "RequestTimeBarUpdate"},
        {201, "ResponseTimeBarUpdate"},
        {202, "RequestTimeBarReplay"},
        {203, "ResponseTimeBarReplay"},
        {206, "RequestTickBarReplay"},
        {207, "ResponseTickBarReplay"},
        {250, "TimeBar"},
        {300, "RequestLoginInfo"},
        {301, "ResponseLoginInfo"},
        {302, "RequestAccountList"},
        {303, "ResponseAccountList"},
        {308, "RequestSubscribeForOrderUpdates"},
        {309, "ResponseSubscribeForOrderUpdates"},
        {310, "RequestTradeRoutes"},
        {311, "ResponseTradeRoutes"},
        {312, "RequestNewOrder"},
        {313, "ResponseNewOrder"},
        {314, "RequestModifyOrder"},
        {315, "ResponseModifyOrder"},
        {316, "RequestCancelOrder"},
        {317, "ResponseCancelOrder"},
        {320, "RequestShowOrders"},
        {321, "ResponseShowOrders"},
        {346, "RequestCancelAllOrders"},
        {347, "ResponseCancelAllOrders"},
        {350, "TradeRoute"},
        {351, "RithmicOrderNotification"},
        {352, "ExchangeOrderNotification"},
        {400, "RequestPnLPositionUpdates"},
        {401, "ResponsePnLPositionUpdates"},
        {402, "RequestPnLPositionSnapshot"},
        {403, "ResponsePnLPositionSnapshot"},
        {450, "InstrumentPnLPositionUpdate"},
        {451, "AccountPnLPositionUpdate"},
        {3504, "RequestExitPosition"},
        {3505, "ResponseExitPosition"},
    };
    // A map silently drops a repeated key, so the count catches an id typed twice in the list
    // above.
    ASSERT_EQ(expected.size(), 54u);
    std::vector<int> ids;
    for (const auto& [id, name] : expected) {
        ids.push_back(id);
        const google::protobuf::Message* prototype = RithmicTemplates::Prototype(id);
        // Stops the test here, since the next line dereferences the prototype.
        ASSERT_NE(prototype, nullptr) << id;
        EXPECT_EQ(prototype->GetDescriptor()->full_name(), "rti." + name) << id;
    }
    // The map iterates in ascending order, so Ids() must return the ids sorted, with none missing
    // or added.
    EXPECT_EQ(RithmicTemplates::Ids(), ids);
    // Gaps and neighbours of listed ids must give null, such as 353 after 352, or 3503 and 3506
    // around 3504 and 3505. 154467 is the field number that carries the id, not an id itself.
    for (int id : {0, -1, 1, 14, 76, 352 + 1, 3503, 3506, 154467}) EXPECT_EQ(RithmicTemplates::Prototype(id), nullptr) << id;
}

TEST(RithmicTemplatesTest, FinalRepliesCarryDataForLoginFrontMonthBarUpdateLoginInfoAndOrderReplies) {
    std::vector<int> dataFinal;
    // The range runs past 3505, the highest id in the table, and includes unlisted ids, which must
    // answer false as well. Counting upwards gives the ascending order expected below.
    for (int id = -1; id <= 4000; ++id)
        if (RithmicTemplates::FinalReplyCarriesData(id)) dataFinal.push_back(id);
    EXPECT_EQ(dataFinal, (std::vector<int>{11, 114, 201, 301, 313, 315, 317}));
}

TEST(RithmicTemplatesTest, ParsesABodyAsTheTypeOfItsTemplateId) {
    rti::LastTrade trade;
    // The id is an ordinary field of the message; without it the body would not say which type to
    // parse it as.
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(5000.25);
    const std::string body = trade.SerializeAsString();
    int id = -1;
    std::shared_ptr<google::protobuf::Message> message;
    ASSERT_TRUE(RithmicTemplates::TryParse(BytesOf(body), id, message));
    EXPECT_EQ(id, 150);
    // The dynamic_cast proves that the concrete generated type was created, not just some message
    // with the right id.
    const auto* parsed = dynamic_cast<const rti::LastTrade*>(message.get());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->symbol(), "ESZ5");
    EXPECT_EQ(parsed->trade_price(), 5000.25);
}

TEST(RithmicTemplatesTest, AnEndGroupTagEndsTheMessage) {
    const std::string body =
        WireBytes().Int(154467, 150).String(110100, "ESZ5").Tag(7, 4).String(110100, "NQZ5").Int(154467, 151).Text();
    int id = -1;
    std::shared_ptr<google::protobuf::Message> message;
    ASSERT_TRUE(RithmicTemplates::TryParse(BytesOf(body), id, message));
    EXPECT_EQ(id, 150);
    EXPECT_EQ(dynamic_cast<const rti::LastTrade&>(*message).symbol(), "ESZ5");
}

TEST(RithmicTemplatesTest, ABodyWithoutAKnownTemplateIdGivesNoMessage) {
    struct Case {
        const char* Name;
        std::string Body;
        int Id;
    };
    // None of these bodies is an error: the result is false and no exception. A missing id, or one
    // sent as text instead of a varint, is reported as 0, while an unlisted id such as 9999 is
    // still handed back to the caller.
    const Case cases[] = {
        {"empty", "", 0},
        {"no template id", WireBytes().String(110100, "ESZ5").Text(), 0},
        {"template id 0", WireBytes().Int(154467, 0).Text(), 0},
        {"an id outside the table", WireBytes().Int(154467, 9999).Text(), 9999},
        {"template id with another wire type", WireBytes().String(154467, "150").Text(), 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that id is written even when no message results.
        int id = -1;
        std::shared_ptr<google::protobuf::Message> message;
        EXPECT_FALSE(RithmicTemplates::TryParse(BytesOf(c.Body), id, message)) << c.Name;
        EXPECT_EQ(id, c.Id) << c.Name;
        EXPECT_EQ(message, nullptr) << c.Name;
    }
}

TEST(RithmicTemplatesTest, ReadsTheTemplateIdAsBaseDoes) {
    struct Case {
        const char* Name;
        std::string Body;
        int Id;
    };
    // A repeated field takes its last value, so 151 wins over 150. A negative int32 is
    // sign-extended to 64 bits and fills ten varint bytes. A complete group is skipped and reading
    // goes on to 77, whereas a closing tag without its opening one ends the message, leaving 150.
    const Case cases[] = {
        {"the last of two values", WireBytes().Int(154467, 150).String(110100, "x").Int(154467, 151).Text(), 151},
        {"a negative id in ten bytes", WireBytes().Int(154467, -2).Text(), -2},
        {"after a group", WireBytes().Tag(120000, 3).Int(1, 5).Tag(120000, 4).Int(154467, 77).Text(), 77},
        {"an end-group tag ends the message",
         WireBytes().Int(154467, 150).Tag(120000, 4).Int(154467, 151).Text(), 150},
    };
    for (const Case& c : cases) {
        rti::Base base;
        google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(c.Body.data()),
                                                     static_cast<int>(c.Body.size()));
        // This call must accept a body cut short by an unmatched end-group tag, as the last case
        // has one.
        ASSERT_TRUE(base.MergePartialFromCodedStream(&input)) << c.Name;
        EXPECT_EQ(base.template_id(), c.Id) << c.Name;
        EXPECT_EQ(RithmicTemplates::ReadTemplateId(BytesOf(c.Body)), c.Id) << c.Name;
    }
}

TEST(RithmicTemplatesTest, MalformedBytesFailNamingTheTemplateAndTheLength) {
    // A sound beginning that already holds the id, so the errors of the cases built on it can name
    // template 150.
    const std::string trade = WireBytes().Int(154467, 150).String(110100, "ESZ5").Text();
    struct Case {
        const char* Name;
        std::string Body;
        const char* Template;
    };
    // Each body breaks one wire rule: a length of 50 with five bytes left, a continuation bit with
    // no byte after it, the undefined wire type 7, field number 0, or three of the eight bytes of
    // a double. The last tag spans eleven bytes where a varint may have ten, and fails before any
    // id is read, hence "desconocida".
    const Case cases[] = {
        {"a length beyond the input", trade + WireBytes().Tag(100379, 2).Varint(50).Text() + "12:00", "150"},
        {"a truncated varint", trade + WireBytes().Tag(100178, 0).Text() + "\xFF", "150"},
        {"an invalid wire type", trade + WireBytes().Tag(100178, 7).Text(), "150"},
        {"a zero tag", trade + std::string(1, '\0') + "x", "150"},
        {"a tag cut off at the end", trade + "\x8C", "150"},
        {"a double cut short", WireBytes().Int(154467, 150).Tag(100006, 1).Text() + "abc", "150"},
        {"a tag too long, before any template id", std::string("\x82\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 11),
         "desconocida"},
    };
    for (const Case& c : cases) {
        int id = -1;
        std::shared_ptr<google::protobuf::Message> message;
        try {
            RithmicTemplates::TryParse(BytesOf(c.Body), id, message);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const RithmicException& e) {
            // The length reported is that of the whole body, not the position of the fault.
            EXPECT_EQ(std::string(e.what()), std::string("Mensaje de Rithmic mal formado (plantilla ") + c.Template + ", " +
                                                 std::to_string(c.Body.size()) + " bytes)")
                << c.Name;
            // Codes stay empty because the failure arises while reading bytes, not from an error
            // reply.
            EXPECT_TRUE(e.Codes().empty());
        }
        EXPECT_EQ(message, nullptr) << c.Name;
    }
}
