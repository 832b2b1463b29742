// The R|Protocol schemas as protoc compiles them: their shape, proto2 semantics, and the bytes
// they write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/unknown_field_set.h>

#include "Rithmic/RithmicTemplates.h"
#include "Rithmic/Rti/base.pb.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_account_list.pb.h"
#include "Rithmic/Rti/request_front_month_contract.pb.h"
#include "Rithmic/Rti/request_heartbeat.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/request_logout.pb.h"
#include "Rithmic/Rti/request_market_data_update.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/request_pnl_position_updates.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/request_trade_routes.pb.h"
#include "Rithmic/Rti/response_rithmic_system_info.pb.h"
#include "Rithmic/Rti/response_tick_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"
#include "Rithmic/Support/RtiSamples.h"
#include "Rithmic/Support/WireBytes.h"

using namespace vc::test;
namespace gp = google::protobuf;

namespace {

// Sample value for user_msg in the golden requests. The builders and the expected bytes both use
// this one constant, so another text would do as well. At 36 characters its length fits in a
// single length byte.
constexpr char Key[] = "5f0c2a9e-3b1d-4c7e-9a26-0d8e4f1b7c35";

// Base is added by hand and the other messages come from the template registry, so a newly
// registered id is covered by the schema test without an edit here. That test's fixed total of 55
// therefore means Base plus 54 registered ids, and registering another one means raising it.
std::vector<const gp::Descriptor*> AllMessages() {
    std::vector<const gp::Descriptor*> all = {rti::Base::descriptor()};
    for (int id : vc::rithmic::RithmicTemplates::Ids())
        all.push_back(vc::rithmic::RithmicTemplates::Prototype(id)->GetDescriptor());
    return all;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char above 127 could become.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Looks a field up by its schema name and reports message and field together when the name is not
// found. The reference points into protobuf's descriptor pool, so callers may keep it and compare
// addresses.
const gp::FieldDescriptor& Field(const gp::Descriptor* d, const std::string& name) {
    const gp::FieldDescriptor* f = d->FindFieldByName(name);
    EXPECT_NE(f, nullptr) << d->name() << "." << name;
    return *f;
}

}  // namespace

// Pins the structural facts the later tests lean on: optional or repeated fields only, no declared
// defaults, no packed option and no nested messages. SCOPED_TRACE adds the message and field name
// to a failure, as the checks inside the loops do not print them.
TEST(RtiMessagesTest, EverySchemaFileHoldsOneFlatProto2MessageOfPackageRti) {
    const std::vector<const gp::Descriptor*> all = AllMessages();
    EXPECT_EQ(all.size(), 55u);
    for (const gp::Descriptor* d : all) {
        SCOPED_TRACE(d->full_name());
        const gp::FileDescriptor* file = d->file();
        // Cuts off the six characters of ".proto" and then the underscores, so
        // request_time_bar_replay.proto becomes requesttimebarreplay, which must equal the
        // lowercased RequestTimeBarReplay. A directory in the registered file name would stay in
        // the stem and fail the comparison, so the schemas have to be compiled relative to their
        // own folder.
        std::string stem = file->name().substr(0, file->name().size() - 6);
        stem.erase(std::remove(stem.begin(), stem.end(), '_'), stem.end());
        EXPECT_EQ(file->name().substr(file->name().size() - 6), ".proto");
        EXPECT_EQ(stem, Lower(d->name()));
        EXPECT_EQ(file->package(), "rti");
        EXPECT_EQ(file->syntax(), gp::FileDescriptor::SYNTAX_PROTO2);
        EXPECT_EQ(file->message_type_count(), 1);
        EXPECT_EQ(file->dependency_count(), 0);
        EXPECT_EQ(file->enum_type_count(), 0);
        // An options message with nothing set serializes to zero bytes, so a size of 0 proves that
        // no option is given, whichever one it might be.
        EXPECT_EQ(file->options().ByteSizeLong(), 0u);
        EXPECT_EQ(d->options().ByteSizeLong(), 0u);
        EXPECT_EQ(d->nested_type_count(), 0);
        EXPECT_EQ(d->oneof_decl_count(), 0);
        // Without extension ranges, a number the message does not declare can only end up among
        // its unknown fields, which the rewrite tests further down depend on.
        EXPECT_EQ(d->extension_range_count(), 0);
        const gp::FieldDescriptor& templateId = Field(d, "template_id");
        // Base can read the id out of another message only because the field has this same number
        // and type in all of them.
        EXPECT_EQ(templateId.number(), 154467);
        EXPECT_EQ(templateId.type(), gp::FieldDescriptor::TYPE_INT32);
        EXPECT_FALSE(templateId.is_repeated());
        for (int k = 0; k < d->field_count(); ++k) {
            const gp::FieldDescriptor& f = *d->field(k);
            SCOPED_TRACE(f.name());
            // A required field would make ParseFromString fail on a body that lacks it, while
            // these messages have to accept even an empty body.
            EXPECT_FALSE(f.is_required());
            EXPECT_FALSE(f.has_default_value());
            // Covers the packed option too. In proto2 a repeated scalar without it is written as
            // one tagged record per element, which the packed and unpacked test relies on.
            EXPECT_EQ(f.options().ByteSizeLong(), 0u);
            // These bounds also fix the tag size. The number shifted left by three lies between
            // 800000 and 1265655, above 2^14 and below 2^21, so each tag is a three-byte varint.
            EXPECT_GE(f.number(), 100000);
            EXPECT_LE(f.number(), 158206);
            EXPECT_NE(f.cpp_type(), gp::FieldDescriptor::CPPTYPE_MESSAGE);
        }
        // In proto2 an unset enum field without a declared default reads as the first value listed
        // in the schema, not as the lowest number. Requiring number 0 in first place makes an
        // absent enum read as its 0 member.
        for (int k = 0; k < d->enum_type_count(); ++k) EXPECT_EQ(d->enum_type(k)->value(0)->number(), 0);
    }
}

// The notes on names, numbers and enums that differ between messages.
TEST(RtiMessagesTest, SameNamesDifferBetweenMessagesAsTheProtocolHasThem) {
    // One expectation: the field called Name in Message has this number and this exact schema
    // type. Comparing the type is stricter than comparing wire formats, since int32, uint64, bool
    // and enum all travel as varints.
    struct FieldCase {
        const gp::Descriptor* Message;
        const char* Name;
        int Number;
        gp::FieldDescriptor::Type Type;
    };
    // Fetching a descriptor through the registry by template id avoids including the generated
    // header of that message.
    const auto* tradeRoutes = vc::rithmic::RithmicTemplates::Prototype(311)->GetDescriptor();
    const auto* loginReply = vc::rithmic::RithmicTemplates::Prototype(11)->GetDescriptor();
    const auto* accountPnl = vc::rithmic::RithmicTemplates::Prototype(451)->GetDescriptor();
    const auto* instrumentPnl = vc::rithmic::RithmicTemplates::Prototype(450)->GetDescriptor();
    const auto* search = vc::rithmic::RithmicTemplates::Prototype(109)->GetDescriptor();
    const auto* timeBar = vc::rithmic::RithmicTemplates::Prototype(250)->GetDescriptor();
    // Neither a name nor a number identifies a field across messages. The name country_code is
    // 154172 in one message and 154712 in another, while number 110116 is an enum in the search
    // request and a string in the order notification. Number 157955 keeps its name but is a double
    // in template 450 and a string in 451. Code that handles several messages must therefore look
    // fields up per message.
    const FieldCase cases[] = {
        {rti::ExchangeOrderNotification::descriptor(), "status", 110303, gp::FieldDescriptor::TYPE_STRING},
        {tradeRoutes, "status", 131407, gp::FieldDescriptor::TYPE_STRING},
        {rti::ExchangeOrderNotification::descriptor(), "country_code", 154172, gp::FieldDescriptor::TYPE_STRING},
        {loginReply, "country_code", 154712, gp::FieldDescriptor::TYPE_STRING},
        {rti::LastTrade::descriptor(), "volume", 100032, gp::FieldDescriptor::TYPE_UINT64},
        {rti::ResponseTimeBarReplay::descriptor(), "volume", 119110, gp::FieldDescriptor::TYPE_UINT64},
        {rti::ResponseTickBarReplay::descriptor(), "volume", 119205, gp::FieldDescriptor::TYPE_UINT64},
        {rti::LastTrade::descriptor(), "aggressor", 112003, gp::FieldDescriptor::TYPE_ENUM},
        {rti::RequestNewOrder::descriptor(), "transaction_type", 112003, gp::FieldDescriptor::TYPE_ENUM},
        {rti::ExchangeOrderNotification::descriptor(), "text", 120008, gp::FieldDescriptor::TYPE_STRING},
        {search, "search_text", 120008, gp::FieldDescriptor::TYPE_STRING},
        {search, "instrument_type", 110116, gp::FieldDescriptor::TYPE_ENUM},
        {rti::ExchangeOrderNotification::descriptor(), "instrument_type", 110116, gp::FieldDescriptor::TYPE_STRING},
        {rti::RequestLogin::descriptor(), "user", 131003, gp::FieldDescriptor::TYPE_STRING},
        {rti::ExchangeOrderNotification::descriptor(), "user_id", 131003, gp::FieldDescriptor::TYPE_STRING},
        {instrumentPnl, "day_closed_pnl", 157955, gp::FieldDescriptor::TYPE_DOUBLE},
        {accountPnl, "day_closed_pnl", 157955, gp::FieldDescriptor::TYPE_STRING},
        {rti::RequestTimeBarReplay::descriptor(), "bar_type_period", 119112, gp::FieldDescriptor::TYPE_INT32},
        {rti::ResponseTimeBarReplay::descriptor(), "period", 119112, gp::FieldDescriptor::TYPE_STRING},
        {timeBar, "has_settlement_price_flag", 149138, gp::FieldDescriptor::TYPE_BOOL},
        {rti::LastTrade::descriptor(), "presence_bits", 149138, gp::FieldDescriptor::TYPE_UINT32},
        {rti::RequestMarketDataUpdate::descriptor(), "update_bits", 154211, gp::FieldDescriptor::TYPE_UINT32},
        {rti::ResponseRithmicSystemInfo::descriptor(), "has_aggregated_quotes", 153649, gp::FieldDescriptor::TYPE_BOOL},
    };
    for (const FieldCase& c : cases) {
        const gp::FieldDescriptor& f = Field(c.Message, c.Name);
        EXPECT_EQ(f.number(), c.Number) << c.Message->name() << "." << c.Name;
        EXPECT_EQ(f.type(), c.Type) << c.Message->name() << "." << c.Name;
    }

    // One expectation: in the enum called Enum, nested in Message, the value with this Number is
    // spelled exactly like Member.
    struct EnumCase {
        const gp::Descriptor* Message;
        const char* Enum;
        int Number;
        const char* Member;
    };
    // Number 0 of UserType is USERTYPE_UNSPECIFIED in the account list request but USER_TYPE_ADMIN
    // in templates 301 and 346, so a value passed between messages keeps its number and not its
    // name. The spelling PRECENT_CHANGE is what the schema holds, and correcting it in only one
    // place breaks the match.
    const EnumCase enums[] = {
        {rti::LastTrade::descriptor(), "PresenceBits", 4, "PRECENT_CHANGE"},
        {rti::RequestAccountList::descriptor(), "UserType", 0, "USERTYPE_UNSPECIFIED"},
        {vc::rithmic::RithmicTemplates::Prototype(346)->GetDescriptor(), "UserType", 0, "USER_TYPE_ADMIN"},
        {vc::rithmic::RithmicTemplates::Prototype(301)->GetDescriptor(), "UserType", 0, "USER_TYPE_ADMIN"},
        {vc::rithmic::RithmicTemplates::Prototype(3504)->GetDescriptor(), "OrderPlacement", 0, "UNSPECIFIED"},
        {rti::RequestPnLPositionUpdates::descriptor(), "Request", 0, "UNSPECIFIED"},
        {rti::RequestMarketDataUpdate::descriptor(), "Request", 0, "REQUEST_UNSPECIFIED"},
        {rti::RequestMarketDataUpdate::descriptor(), "UpdateBits", 65536, "ADJUSTED_CLOSE"},
        {rti::ExchangeOrderNotification::descriptor(), "TransactionType", 3, "SS"},
        {rti::RithmicOrderNotification::descriptor(), "NotifyType", 20, "LINK_ORDERS_FAILED"},
        {rti::RequestNewOrder::descriptor(), "PriceType", 6, "LIMIT_IF_TOUCHED"},
        {rti::RequestTimeBarReplay::descriptor(), "BarType", 2, "MINUTE_BAR"},
        {rti::ResponseTickBarReplay::descriptor(), "BarType", 2, "RANGE_BAR"},
    };
    for (const EnumCase& c : enums) {
        const gp::EnumDescriptor* e = c.Message->FindEnumTypeByName(c.Enum);
        // ASSERT is needed in this loop because the pointers are dereferenced right after. A
        // failure ends the whole test, so the remaining cases and the counts below are not
        // reached.
        ASSERT_NE(e, nullptr) << c.Message->name() << "." << c.Enum;
        ASSERT_NE(e->FindValueByNumber(c.Number), nullptr) << c.Message->name() << "." << c.Enum;
        EXPECT_EQ(e->FindValueByNumber(c.Number)->name(), c.Member) << c.Message->name() << "." << c.Enum;
    }
    // The member checks above would not notice an added value, but the counts do. PriceType has
    // five values in the exchange notification and seven in the new order request, so the two
    // enums cannot stand in for each other.
    EXPECT_EQ(rti::LastTrade::descriptor()->FindEnumTypeByName("TransactionType")->value_count(), 3);
    EXPECT_EQ(rti::ExchangeOrderNotification::descriptor()->FindEnumTypeByName("PriceType")->value_count(), 5);
    EXPECT_EQ(rti::RequestNewOrder::descriptor()->FindEnumTypeByName("PriceType")->value_count(), 7);
    // Despite the plural name the field is singular: it holds one string, and a second occurrence
    // on the wire would replace the first.
    EXPECT_EQ(Field(rti::ExchangeOrderNotification::descriptor(), "linked_basket_ids").is_repeated(), false);
}

// Sets each singular non-string field alone on a fresh message and asks reflection what is
// present. Exactly that one field may be listed, which shows that the 33 scalars track presence
// separately and that setting one does not switch on another.
TEST(RtiMessagesTest, ExchangeOrderNotificationHas73FieldsOf33IndependentSingularScalars) {
    const gp::Descriptor* d = rti::ExchangeOrderNotification::descriptor();
    EXPECT_EQ(d->field_count(), 73);
    EXPECT_EQ(d->enum_type_count(), 6);
    int scalars = 0;
    for (int k = 0; k < d->field_count(); ++k) {
        const gp::FieldDescriptor& f = *d->field(k);
        if (f.is_repeated() || f.cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING) continue;
        ++scalars;
        rti::ExchangeOrderNotification only;
        rti_samples::Set(only, f, 0);
        std::vector<const gp::FieldDescriptor*> present;
        only.GetReflection()->ListFields(only, &present);
        // The size has to be asserted before present[0] is read. The next line can compare
        // addresses because a field has a single descriptor object in the pool.
        ASSERT_EQ(present.size(), 1u) << f.name();
        EXPECT_EQ(present[0], &f);
    }
    EXPECT_EQ(scalars, 33);
}

// Compares whole serialized messages with expected bytes. The short cases spell the bytes out in
// hex, and the longer ones assemble them field by field with WireBytes, listing the fields in the
// order they must appear on the wire.
TEST(RtiMessagesTest, GoldenBytes) {
    // Name labels a failure, Write builds and serializes the message when the loop at the end
    // calls it, and Expected is computed as soon as the table is built.
    struct Case {
        const char* Name;
        std::function<std::string()> Write;
        std::vector<std::uint8_t> Expected;
    };
    const Case cases[] = {
        {"heartbeat as sent",
         [] {
             // The tag is the field number shifted left by three plus the wire type: 154467 * 8 +
             // 0 = 1235736. Split into groups of seven bits, lowest first, that gives 18, 36 and
             // 4B, and the continuation bit on the first two makes 98 B6 4B. The value 18 follows
             // as 12 in hex.
             rti::RequestHeartbeat m;
             m.set_template_id(18);
             return m.SerializeAsString();
         },
         Hex("98 B6 4B 12")},
        {"logout as sent",
         [] {
             rti::RequestLogout m;
             m.set_template_id(12);
             return m.SerializeAsString();
         },
         Hex("98 B6 4B 0C")},
        {"login with the template id alone",
         [] {
             rti::RequestLogin m;
             m.set_template_id(10);
             return m.SerializeAsString();
         },
         Hex("98 B6 4B 0A")},
        {"template id 0 is present and written",
         [] {
             // Presence is tracked apart from the value, so a field set to its default still goes
             // out. Four bytes are written here, where a message with nothing set would serialize
             // to none.
             rti::RequestLogin m;
             m.set_template_id(0);
             return m.SerializeAsString();
         },
         Hex("98 B6 4B 00")},
        {"an empty string is present and written, a cleared one is not",
         [] {
             // Setting the empty string writes the tag and a length of 0, four bytes in all.
             // Clearing user removes its presence along with its text, so nothing of it remains.
             rti::RequestLogin m;
             m.set_system_name("");
             m.set_user("u");
             m.clear_user();
             return m.SerializeAsString();
         },
         WireBytes().String(153628, "").Bytes()},
        {"login as the client builds it, fields in ascending number",
         [] {
             // The order of the setters does not matter, because the generated serializer goes by
             // field number. The template id is set first here yet comes last, since 154467 is the
             // highest number used, and app_name at 130002 moves to the front.
             rti::RequestLogin m;
             m.set_template_id(10);
             m.set_template_version("3.9");
             m.add_user_msg(Key);
             m.set_user("trader");
             m.set_password("secreta");
             m.set_app_name("VeltranoCharts");
             m.set_app_version("1.0");
             m.set_system_name("Rithmic Paper Trading");
             m.set_infra_type(rti::RequestLogin::HISTORY_PLANT);
             return m.SerializeAsString();
         },
         WireBytes()
             .String(130002, "VeltranoCharts")
             .String(130004, "secreta")
             .String(131003, "trader")
             .String(131803, "1.0")
             .String(132760, Key)
             .Int(153621, 3)
             .String(153628, "Rithmic Paper Trading")
             .String(153634, "3.9")
             .Int(154467, 10)
             .Bytes()},
        {"subscription writes request first",
         [] {
             // The request field has number 100000, the lowest the schemas allow, so it precedes
             // the symbol. Its tag is 800000, or 80 EA 30, written out as raw hex so that this
             // field does not depend on the WireBytes integer writer.
             rti::RequestMarketDataUpdate m;
             m.set_template_id(100);
             m.add_user_msg(Key);
             m.set_symbol("ESZ5");
             m.set_exchange("CME");
             m.set_request(rti::RequestMarketDataUpdate::SUBSCRIBE);
             // The field is a plain uint32, not an enum, so a combination of flags such as 3 needs
             // no enum member of its own. In an enum field an unnamed number would be treated as
             // unknown when parsed.
             m.set_update_bits(rti::RequestMarketDataUpdate::LAST_TRADE | rti::RequestMarketDataUpdate::BBO);
             return m.SerializeAsString();
         },
         WireBytes()
             .Raw(Hex("80 EA 30 01"))
             .String(110100, "ESZ5")
             .String(110101, "CME")
             .String(132760, Key)
             .Int(154211, 3)
             .Int(154467, 100)
             .Bytes()},
        {"need_updates false is present",
         [] {
             // An explicit false is sent as tag and zero: 154352 * 8 = 1234816 gives 80 AF 4B,
             // followed by 00. The next case never calls the setter and the field disappears, so
             // the receiver can tell the two apart.
             rti::RequestFrontMonthContract m;
             m.set_template_id(113);
             m.add_user_msg(Key);
             m.set_symbol("ES");
             m.set_exchange("CME");
             m.set_need_updates(false);
             return m.SerializeAsString();
         },
         WireBytes()
             .String(110100, "ES")
             .String(110101, "CME")
             .String(132760, Key)
             .Raw(Hex("80 AF 4B 00"))
             .Int(154467, 113)
             .Bytes()},
        {"need_updates left unset is absent",
         [] {
             rti::RequestFrontMonthContract m;
             m.set_template_id(113);
             m.set_symbol("ES");
             return m.SerializeAsString();
         },
         WireBytes().String(110100, "ES").Int(154467, 113).Bytes()},
        {"trade routes request: three fields, subscribe_for_updates false",
         [] {
             // This request uses number 154352 as well, here under the name subscribe_for_updates,
             // and again the explicit false must appear on the wire.
             rti::RequestTradeRoutes m;
             m.set_template_id(310);
             m.add_user_msg(Key);
             m.set_subscribe_for_updates(false);
             return m.SerializeAsString();
         },
         WireBytes().String(132760, Key).Int(154352, 0).Int(154467, 310).Bytes()},
        {"account list with user_type 0 copied from the login info",
         [] {
             // The 0 must be sent although its name here is USERTYPE_UNSPECIFIED. Skipping the
             // setter for a zero value would drop field 154036 from the bytes.
             rti::RequestAccountList m;
             m.set_template_id(302);
             m.add_user_msg(Key);
             m.set_fcm_id("F");
             m.set_ib_id("I");
             m.set_user_type(rti::RequestAccountList::USERTYPE_UNSPECIFIED);
             return m.SerializeAsString();
         },
         WireBytes().String(132760, Key).String(154013, "F").String(154014, "I").Int(154036, 0).Int(154467, 302).Bytes()},
        {"limit order as the client builds it",
         [] {
             // The template id is not the last field here: manual_or_auto has number 154710 and
             // follows it. A reader must therefore find the id by its tag and not by its position
             // at the end of the body.
             rti::RequestNewOrder m;
             m.set_template_id(312);
             m.add_user_msg(Key);
             m.set_user_tag("QZV~17-1");
             m.set_fcm_id("FCM");
             m.set_ib_id("IB");
             m.set_account_id("ACC1");
             m.set_symbol("MESZ5");
             m.set_exchange("CME");
             m.set_quantity(3);
             m.set_price(5000.25);
             m.set_transaction_type(rti::RequestNewOrder::BUY);
             m.set_duration(rti::RequestNewOrder::DAY);
             m.set_price_type(rti::RequestNewOrder::LIMIT);
             m.set_trade_route("DEFAULT");
             m.set_manual_or_auto(rti::RequestNewOrder::MANUAL);
             return m.SerializeAsString();
         },
         WireBytes()
             .String(110100, "MESZ5")
             .String(110101, "CME")
             .Double(110306, 5000.25)
             .Int(112003, 1)
             .Int(112004, 3)
             .Int(112005, 1)
             .Int(112008, 1)
             .String(112016, "DEFAULT")
             .String(132760, Key)
             .String(154008, "ACC1")
             .String(154013, "FCM")
             .String(154014, "IB")
             .String(154119, "QZV~17-1")
             .Int(154467, 312)
             .Int(154710, 1)
             .Bytes()},
        {"stop order carries trigger_price and no price",
         [] {
             // With set_price never called, field 110306 is missing altogether and is not written
             // as 0.0. The trigger price has its own number, 149247, which places it between
             // user_msg and account_id.
             rti::RequestNewOrder m;
             m.set_template_id(312);
             m.add_user_msg(Key);
             m.set_account_id("ACC1");
             m.set_symbol("MESZ5");
             m.set_quantity(3);
             m.set_trigger_price(4990.0);
             m.set_transaction_type(rti::RequestNewOrder::SELL);
             m.set_price_type(rti::RequestNewOrder::STOP_MARKET);
             return m.SerializeAsString();
         },
         WireBytes()
             .String(110100, "MESZ5")
             .Int(112003, 2)
             .Int(112004, 3)
             .Int(112008, 4)
             .String(132760, Key)
             .Double(149247, 4990.0)
             .String(154008, "ACC1")
             .Int(154467, 312)
             .Bytes()},
        {"PnL subscription as the client builds it",
         [] {
             rti::RequestPnLPositionUpdates m;
             m.set_template_id(400);
             m.add_user_msg(Key);
             m.set_request(rti::RequestPnLPositionUpdates::SUBSCRIBE);
             m.set_fcm_id("FCM");
             m.set_ib_id("IB");
             m.set_account_id("ACC1");
             return m.SerializeAsString();
         },
         WireBytes()
             .Int(100000, 1)
             .String(132760, Key)
             .String(154008, "ACC1")
             .String(154013, "FCM")
             .String(154014, "IB")
             .Int(154467, 400)
             .Bytes()},
        {"a negative usecs takes ten bytes",
         [] {
             // A negative int32 is sign-extended to 64 bits before encoding. For -1 that means 64
             // one bits: nine groups of seven fill nine FF bytes, and the last bit gives 01. The
             // field comes before the template id because 150101 is the lower number.
             rti::RequestHeartbeat m;
             m.set_template_id(18);
             m.set_usecs(-1);
             return m.SerializeAsString();
         },
         Hex("A8 A5 49 FF FF FF FF FF FF FF FF FF 01 98 B6 4B 12")},
        {"time bar replay as the client builds it: ten fields",
         [] {
             // Both index values still fit a signed 32-bit integer, whose maximum is 2147483647.
             // They are 86400 apart.
             rti::RequestTimeBarReplay m;
             m.set_template_id(202);
             m.add_user_msg(Key);
             m.set_symbol("ESZ5");
             m.set_exchange("CME");
             m.set_bar_type(rti::RequestTimeBarReplay::MINUTE_BAR);
             m.set_bar_type_period(5);
             m.set_start_index(1760000000);
             m.set_finish_index(1760086400);
             m.set_direction(rti::RequestTimeBarReplay::FIRST);
             m.set_time_order(rti::RequestTimeBarReplay::FORWARDS);
             return m.SerializeAsString();
         },
         WireBytes()
             .String(110100, "ESZ5")
             .String(110101, "CME")
             .Int(119112, 5)
             .Int(119200, 2)
             .String(132760, Key)
             .Int(149253, 1)
             .Int(149307, 1)
             .Int(153002, 1760000000)
             .Int(153003, 1760086400)
             .Int(154467, 202)
             .Bytes()},
        {"exchange order notification with every field, bracket_type last",
         [] {
             // The expected bytes are derived from the descriptor instead of a typed list, so this
             // case follows schema edits. The field count and selected numbers are pinned by the
             // tests above.
             rti::ExchangeOrderNotification m;
             SetEveryField(m);
             return m.SerializeAsString();
         },
         EveryFieldBytes(*rti::ExchangeOrderNotification::descriptor())},
    };
    // Comparing hex text makes a mismatch readable, and EXPECT lets the remaining cases run after
    // one fails.
    for (const Case& c : cases) EXPECT_EQ(HexText(BytesOf(c.Write())), HexText(c.Expected)) << c.Name;

    // The last field of the fully set notification is bracket_type (157087).
    rti::ExchangeOrderNotification full;
    SetEveryField(full);
    const std::string bytes = full.SerializeAsString();
    // Builds the record for bracket_type from the value the message really holds, then compares it
    // with the tail of the output. This checks the position without depending on the sample value
    // chosen for the field.
    const std::string last = WireBytes().Int(157087, full.bracket_type()).Text();
    EXPECT_EQ(bytes.substr(bytes.size() - last.size()), last);
}

// A successful parse says nothing about content, since no field is required. The getter returns
// 0.0 for a missing price just as it would for a price sent as zero, so only has_trade_price tells
// them apart.
TEST(RtiMessagesTest, AnEmptyBodyParsesWithEveryFieldAbsent) {
    rti::LastTrade trade;
    ASSERT_TRUE(trade.ParseFromString(""));
    std::vector<const gp::FieldDescriptor*> present;
    trade.GetReflection()->ListFields(trade, &present);
    EXPECT_TRUE(present.empty());
    EXPECT_FALSE(trade.has_trade_price());
    EXPECT_EQ(trade.trade_price(), 0.0);
    rti::Base base;
    ASSERT_TRUE(base.ParseFromString(""));
    EXPECT_FALSE(base.has_template_id());
    EXPECT_EQ(base.template_id(), 0);
}

TEST(RtiMessagesTest, LaterSingularValueWinsAndEveryUserMsgIsKeptInOrder) {
    const std::string body =
        WireBytes().String(132760, "a").Int(150101, -1).String(132760, "b").Int(150101, 7).Int(150100, -5).Text();
    // The repeated records are interleaved on purpose. For usecs the later 7 replaces -1, while
    // the two user_msg entries are appended as they arrive even though another field lies between
    // them.
    rti::RequestHeartbeat m;
    ASSERT_TRUE(m.ParseFromString(body));
    EXPECT_EQ(m.usecs(), 7);
    EXPECT_EQ(m.ssboe(), -5);
    ASSERT_EQ(m.user_msg_size(), 2);
    EXPECT_EQ(m.user_msg(0), "a");
    EXPECT_EQ(m.user_msg(1), "b");

    // In the first body the -1 was overwritten, so a separate message checks that it reads back as
    // -1.
    rti::RequestHeartbeat negative;
    ASSERT_TRUE(negative.ParseFromString(WireBytes().Int(150101, -1).Text()));
    EXPECT_EQ(negative.usecs(), -1);
}

TEST(RtiMessagesTest, ABoolIsTrueForAnyVarintButZero) {
    rti::RequestFrontMonthContract m;
    // A varint of 2 is not what a bool writer would produce, but it has to read as true. Treating
    // only 1 as true would fail here.
    ASSERT_TRUE(m.ParseFromString(WireBytes().Int(154352, 2).Text()));
    EXPECT_TRUE(m.has_need_updates());
    EXPECT_TRUE(m.need_updates());
}

TEST(RtiMessagesTest, BaseReadsTheTemplateIdOfAnyMessageAndWritesTheRestBackAfterIt) {
    // LastTrade writes its template id after the other four fields, because 154467 is the highest
    // number among those set. Base thus has to read past fields it does not declare before it
    // reaches the id.
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(5000.25);
    trade.set_trade_size(2);
    trade.set_ssboe(1760000000);
    const std::string body = trade.SerializeAsString();

    rti::Base base;
    ASSERT_TRUE(base.ParseFromString(body));
    EXPECT_EQ(base.template_id(), 150);
    // Writing from Base does not reproduce the input bytes. The declared template id moves from
    // the end to the front, and the other fields follow from the unknown set in the order they
    // arrived.
    const std::string rewritten = base.SerializeAsString();
    const std::string head = WireBytes().Int(154467, 150).Text();
    // Must be an ASSERT: the substr below throws when its start lies beyond the end of the string,
    // and comparing the rest makes sense only if the head matched.
    ASSERT_EQ(rewritten.substr(0, head.size()), head);
    const std::string others =
        WireBytes().Double(100006, 5000.25).Int(100178, 2).String(110100, "ESZ5").Int(150100, 1760000000).Text();
    EXPECT_EQ(HexText(BytesOf(rewritten.substr(head.size()))), HexText(BytesOf(others)));
}

TEST(RtiMessagesTest, UnknownFieldsAreWrittenBackAfterTheKnownOnes) {
    // An unknown field (120000) before known ones, and one with a number between them.
    const std::string body = WireBytes()
                                 .String(120000, "future")
                                 .Int(154467, 18)
                                 .Int(150100, 1760000000)
                                 .Int(150200, 9)
                                 .Text();
    rti::RequestHeartbeat m;
    ASSERT_TRUE(m.ParseFromString(body));
    // Numbers 120000 and 150200 are both kept. On writing they go behind template id 154467 in
    // arrival order and are not sorted in between the declared fields.
    EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 2);
    const std::string expected =
        WireBytes().Int(150100, 1760000000).Int(154467, 18).String(120000, "future").Int(150200, 9).Text();
    EXPECT_EQ(HexText(BytesOf(m.SerializeAsString())), HexText(BytesOf(expected)));
}

TEST(RtiMessagesTest, PackedAndUnpackedListsReadAlikeAndAreWrittenUnpacked) {
    // has_aggregated_quotes (153649, bools) and data_bar_ssboe (119202, int32).
    const std::string unpackedBools = WireBytes().Int(153649, 1).Int(153649, 0).Int(153649, 1).Text();
    // A packed list is one record of wire type 2 whose length counts bytes, not elements. Three
    // bools take one byte each, so both happen to be 3 here.
    WireBytes packedBools;
    packedBools.Tag(153649, 2).Varint(3).Varint(1).Varint(0).Varint(1);
    const std::string unpackedInts = WireBytes().Int(119202, 1760000000).Int(119202, -3).Text();
    WireBytes packedInts;
    // The elements are encoded separately first because the length has to precede them. 1760000000
    // takes five bytes and -3, sign-extended to 64 bits, takes ten, so the length is 15 for two
    // elements.
    WireBytes run;
    run.Varint(1760000000).Varint(static_cast<std::uint64_t>(std::int64_t{-3}));
    packedInts.Tag(119202, 2).Varint(run.Bytes().size()).Raw(run.Bytes());

    for (const std::string& body : {unpackedBools, packedBools.Text()}) {
        rti::ResponseRithmicSystemInfo info;
        ASSERT_TRUE(info.ParseFromString(body));
        ASSERT_EQ(info.has_aggregated_quotes_size(), 3);
        EXPECT_EQ(std::vector<bool>(info.has_aggregated_quotes().begin(), info.has_aggregated_quotes().end()),
                  (std::vector<bool>{true, false, true}));
        // Both inputs must end up unpacked, so the packed one grows when rewritten: 7 bytes (a
        // three-byte tag, the length and three values) become 12, with a tag in front of each
        // bool.
        EXPECT_EQ(HexText(BytesOf(info.SerializeAsString())), HexText(BytesOf(unpackedBools)));
    }
    for (const std::string& body : {unpackedInts, packedInts.Text()}) {
        rti::ResponseTickBarReplay bars;
        ASSERT_TRUE(bars.ParseFromString(body));
        EXPECT_EQ(std::vector<int>(bars.data_bar_ssboe().begin(), bars.data_bar_ssboe().end()),
                  (std::vector<int>{1760000000, -3}));
        EXPECT_EQ(HexText(BytesOf(bars.SerializeAsString())), HexText(BytesOf(unpackedInts)));
    }
}

TEST(RtiMessagesTest, AKnownNumberWithTheOtherWireTypeStaysUnknown) {
    // 119112 is a varint in the request and a string in the replies.
    const std::string asString = WireBytes().String(119112, "5").Int(154467, 202).Text();
    // The mismatch is no parse error. The record is set aside as unknown and the declared field
    // stays absent, so a caller that checks only the parse result would miss it. On rewriting it
    // lands after the template id, although 119112 is the lower number.
    rti::RequestTimeBarReplay request;
    ASSERT_TRUE(request.ParseFromString(asString));
    EXPECT_FALSE(request.has_bar_type_period());
    EXPECT_EQ(request.GetReflection()->GetUnknownFields(request).field_count(), 1);
    EXPECT_EQ(HexText(BytesOf(request.SerializeAsString())),
              HexText(WireBytes().Int(154467, 202).String(119112, "5").Bytes()));

    // The reverse direction: a varint arrives where the reply declares a string, and it is set
    // aside in the same way instead of being converted to text.
    const std::string asVarint = WireBytes().Int(119112, 5).Int(154467, 203).Text();
    rti::ResponseTimeBarReplay reply;
    ASSERT_TRUE(reply.ParseFromString(asVarint));
    EXPECT_FALSE(reply.has_period());
    EXPECT_EQ(reply.GetReflection()->GetUnknownFields(reply).field_count(), 1);
}

TEST(RtiMessagesTest, AnEnumNumberTheEnumDoesNotNameSurvivesParseAndRewrite) {
    // Closed proto2 enums keep an unnamed number among the unknown fields: the field reads as
    // absent and the number is written back after the known fields.
    const std::string body = WireBytes().String(110100, "MESZ5").Int(153625, 42).Int(154467, 351).Text();
    rti::RithmicOrderNotification n;
    ASSERT_TRUE(n.ParseFromString(body));
    EXPECT_FALSE(n.has_notify_type());
    // The getter falls back to the first enum value, so the 42 in the body looks the same as a
    // field never sent. Only the unknown fields still hold it.
    EXPECT_EQ(n.notify_type(), rti::RithmicOrderNotification::NOTIFYTYPE_UNSPECIFIED);
    EXPECT_EQ(HexText(BytesOf(n.SerializeAsString())),
              HexText(WireBytes().String(110100, "MESZ5").Int(154467, 351).Int(153625, 42).Bytes()));
    // The first rewrite moves field 153625 from before the template id to after it. A second parse
    // and write must change nothing more, so the bytes are stable from then on.
    rti::RithmicOrderNotification again;
    ASSERT_TRUE(again.ParseFromString(n.SerializeAsString()));
    EXPECT_EQ(again.SerializeAsString(), n.SerializeAsString());
}
