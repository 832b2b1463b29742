/*
 * Checks the frame format both ways: four length bytes, big endian, followed by the serialized
 * message. Encode must write the true body length, while Decode skips those four bytes without
 * relying on them and picks the message type from the template id inside the body. Frames that are
 * too short, or whose template id is absent or unknown, must decode to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include "Rithmic/RithmicFraming.h"
#include "Rithmic/Rti/forced_logout.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_logout.pb.h"
#include "Rithmic/Rti/response_new_order.pb.h"
#include "Rithmic/Support/WireBytes.h"

using vc::rithmic::RithmicFraming;
using vc::test::BytesOf;
using vc::test::Hex;
using vc::test::HexText;
using vc::test::WireBytes;

namespace {

// Joins prefix and body without comparing them, so a test can pair a body with a wrong length.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& prefix, const std::string& body) {
    std::vector<std::uint8_t> frame = prefix;
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace

TEST(RithmicFramingTest, EncodeWritesTheBodyLengthBigEndianBeforeTheBody) {
    // A message with no field set serializes to zero bytes, so its frame is just the zero length.
    EXPECT_EQ(HexText(RithmicFraming::Encode(rti::RequestLogout())), "00 00 00 00");

    rti::RequestLogout logout;
    logout.set_template_id(12);
    EXPECT_EQ(HexText(RithmicFraming::Encode(logout)), "00 00 00 04 98 B6 4B 0C");

    rti::ResponseNewOrder reply;
    reply.set_template_id(313);
    // The long string pushes the length past 16 bits, so a third prefix byte is used. The body is
    // 5 bytes of template id, 3 of tag, 3 of string length and 70000 of text: 70011.
    reply.set_basket_id(std::string(70000, 'b'));
    const std::string body = reply.SerializeAsString();
    ASSERT_EQ(body.size(), 70011u);  // 0x0001117B
    EXPECT_EQ(RithmicFraming::Encode(reply), Frame(Hex("00 01 11 7B"), body));
}

TEST(RithmicFramingTest, DecodeReadsTheBodyAfterTheFirstFourBytes) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(5000.25);
    trade.set_trade_size(3);
    trade.set_usecs(-1);
    const std::string body = trade.SerializeAsString();

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Frame;
    };
    const Case cases[] = {
        {"encoded", RithmicFraming::Encode(trade)},
        {"a prefix that is too small", Frame(Hex("00 00 00 01"), body)},
        {"a prefix that is too large", Frame(Hex("FF FF FF FF"), body)},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<google::protobuf::Message> message = RithmicFraming::Decode(c.Frame);
        ASSERT_NE(message, nullptr) << c.Name;
        EXPECT_EQ(message->SerializeAsString(), body) << c.Name;
        // The cast to a reference throws if Decode built another type, and the value shows that a
        // negative number survives the round trip.
        EXPECT_EQ(dynamic_cast<rti::LastTrade&>(*message).usecs(), -1) << c.Name;
    }
}

TEST(RithmicFramingTest, DecodeGivesNothingForShortFramesAndUnknownTemplates) {
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Frame;
    };
    // The heartbeat case holds the template id's tag with no value after it. It is shorter than a
    // prefix, so it must be refused by length before the body is looked at.
    const Case cases[] = {
        {"no byte", {}},
        {"three bytes", Hex("00 00 00")},
        {"three bytes of a heartbeat", Hex("98 B6 4B")},
        {"the prefix alone", Hex("00 00 00 00")},
        {"no template id", Frame(Hex("00 00 00 06"), WireBytes().String(110100, "ESZ5").Text())},
        {"a template outside the table", Frame(Hex("00 00 00 05"), WireBytes().Int(154467, 9999).Text())},
    };
    for (const Case& c : cases) EXPECT_EQ(RithmicFraming::Decode(c.Frame), nullptr) << c.Name;
}

TEST(RithmicFramingTest, AForcedLogoutOfFourBytesHasItsTemplateIdAlone) {
    // 98 B6 4B is the tag of template_id and 4D is 77.
    const std::shared_ptr<google::protobuf::Message> message = RithmicFraming::Decode(Hex("00 00 00 04 98 B6 4B 4D"));
    const auto* logout = dynamic_cast<const rti::ForcedLogout*>(message.get());
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->template_id(), 77);
    std::vector<const google::protobuf::FieldDescriptor*> present;
    // One present field and no unknown ones show that the four body bytes were consumed as
    // template_id and nothing else.
    logout->GetReflection()->ListFields(*logout, &present);
    EXPECT_EQ(present.size(), 1u);
    EXPECT_EQ(logout->GetReflection()->GetUnknownFields(*logout).field_count(), 0);
}
