/*
 * Maps template ids to protobuf message types and turns raw bodies into messages. Decoding takes
 * two passes over the same bytes: the first picks out the template id alone, the second fills a
 * new message made from the prototype registered for that id. Both go through one parsing helper,
 * so they accept and reject input by the same end-of-message rules. The prototype table is built
 * on first use and then only read; lookups depend on it being sorted by id. The remaining
 * functions classify an id by fixed lists without looking at a body.
 */
#include "Rithmic/RithmicTemplates.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/parse_context.h>
#include <google/protobuf/wire_format_lite.h>

#include "Rithmic/RithmicException.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/response_login.pb.h"
#include "Rithmic/Rti/request_logout.pb.h"
#include "Rithmic/Rti/response_logout.pb.h"
#include "Rithmic/Rti/request_rithmic_system_info.pb.h"
#include "Rithmic/Rti/response_rithmic_system_info.pb.h"
#include "Rithmic/Rti/request_heartbeat.pb.h"
#include "Rithmic/Rti/response_heartbeat.pb.h"
#include "Rithmic/Rti/reject.pb.h"
#include "Rithmic/Rti/forced_logout.pb.h"
#include "Rithmic/Rti/request_market_data_update.pb.h"
#include "Rithmic/Rti/response_market_data_update.pb.h"
#include "Rithmic/Rti/request_search_symbols.pb.h"
#include "Rithmic/Rti/response_search_symbols.pb.h"
#include "Rithmic/Rti/request_front_month_contract.pb.h"
#include "Rithmic/Rti/response_front_month_contract.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/best_bid_offer.pb.h"
#include "Rithmic/Rti/request_time_bar_update.pb.h"
#include "Rithmic/Rti/response_time_bar_update.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Rithmic/Rti/request_tick_bar_replay.pb.h"
#include "Rithmic/Rti/response_tick_bar_replay.pb.h"
#include "Rithmic/Rti/time_bar.pb.h"
#include "Rithmic/Rti/request_login_info.pb.h"
#include "Rithmic/Rti/response_login_info.pb.h"
#include "Rithmic/Rti/request_account_list.pb.h"
#include "Rithmic/Rti/response_account_list.pb.h"
#include "Rithmic/Rti/request_subscribe_for_order_updates.pb.h"
#include "Rithmic/Rti/response_subscribe_for_order_updates.pb.h"
#include "Rithmic/Rti/request_trade_routes.pb.h"
#include "Rithmic/Rti/response_trade_routes.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/response_new_order.pb.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/response_modify_order.pb.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/response_cancel_order.pb.h"
#include "Rithmic/Rti/request_show_orders.pb.h"
#include "Rithmic/Rti/response_show_orders.pb.h"
#include "Rithmic/Rti/request_cancel_all_orders.pb.h"
#include "Rithmic/Rti/response_cancel_all_orders.pb.h"
#include "Rithmic/Rti/trade_route.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/request_pnl_position_updates.pb.h"
#include "Rithmic/Rti/response_pnl_position_updates.pb.h"
#include "Rithmic/Rti/request_pnl_position_snapshot.pb.h"
#include "Rithmic/Rti/response_pnl_position_snapshot.pb.h"
#include "Rithmic/Rti/instrument_pnl_position_update.pb.h"
#include "Rithmic/Rti/account_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_exit_position.pb.h"
#include "Rithmic/Rti/response_exit_position.pb.h"

namespace vc::rithmic {

namespace gp = google::protobuf;

namespace {

// The field number that TemplateIdReader looks for in a body.
constexpr int TemplateIdField = 154467;
// Template ids for which FinalReplyCarriesData answers true; the order does not matter because the
// search is linear.
constexpr std::array<int, 7> DataFinalTemplates = {11, 114, 201, 301, 313, 315, 317};

// Pairs an id with the default instance of its type. Protobuf owns that instance, so it must not
// be deleted or changed, only used to create new messages.
struct TemplateEntry {
    int Id;
    const gp::Message* Prototype;
};

template <class M>
TemplateEntry Entry(int id) {
    return {id, &M::default_instance()};
}

// The static local is initialised once, even when several threads arrive together, and is not
// modified afterwards, so readers need no lock.
const std::vector<TemplateEntry>& Table() {
    static const std::vector<TemplateEntry> table = [] {
        std::vector<TemplateEntry> t = {
        Entry<rti::RequestLogin>(10),
        Entry<rti::ResponseLogin>(11),
        Entry<rti::RequestLogout>(12),
        Entry<rti::ResponseLogout>(13),
        Entry<rti::RequestRithmicSystemInfo>(16),
        Entry<rti::ResponseRithmicSystemInfo>(17),
        Entry<rti::RequestHeartbeat>(18),
        Entry<rti::ResponseHeartbeat>(19),
        Entry<rti::Reject>(75),
        Entry<rti::ForcedLogout>(77),
        Entry<rti::RequestMarketDataUpdate>(100),
        Entry<rti::ResponseMarketDataUpdate>(101),
        Entry<rti::RequestSearchSymbols>(109),
        Entry<rti::ResponseSearchSymbols>(110),
        Entry<rti::RequestFrontMonthContract>(113),
        Entry<rti::ResponseFrontMonthContract>(114),
        Entry<rti::LastTrade>(150),
        Entry<rti::BestBidOffer>(151),
        Entry<rti::RequestTimeBarUpdate>(200),
        Entry<rti::ResponseTimeBarUpdate>(201),
        Entry<rti::RequestTimeBarReplay>(202),
        Entry<rti::ResponseTimeBarReplay>(203),
        Entry<rti::RequestTickBarReplay>(206),
        Entry<rti::ResponseTickBarReplay>(207),
        Entry<rti::TimeBar>(250),
        Entry<rti::RequestLoginInfo>(300),
        Entry<rti::ResponseLoginInfo>(301),
        Entry<rti::RequestAccountList>(302),
        Entry<rti::ResponseAccountList>(303),
        Entry<rti::RequestSubscribeForOrderUpdates>(308),
        Entry<rti::ResponseSubscribeForOrderUpdates>(309),
        Entry<rti::RequestTradeRoutes>(310),
        Entry<rti::ResponseTradeRoutes>(311),
        Entry<rti::RequestNewOrder>(312),
        Entry<rti::ResponseNewOrder>(313),
        Entry<rti::RequestModifyOrder>(314),
        Entry<rti::ResponseModifyOrder>(315),
        Entry<rti::RequestCancelOrder>(316),
        Entry<rti::ResponseCancelOrder>(317),
        Entry<rti::RequestShowOrders>(320),
        Entry<rti::ResponseShowOrders>(321),
        Entry<rti::RequestCancelAllOrders>(346),
        Entry<rti::ResponseCancelAllOrders>(347),
        Entry<rti::TradeRoute>(350),
        Entry<rti::RithmicOrderNotification>(351),
        Entry<rti::ExchangeOrderNotification>(352),
        Entry<rti::RequestPnLPositionUpdates>(400),
        Entry<rti::ResponsePnLPositionUpdates>(401),
        Entry<rti::RequestPnLPositionSnapshot>(402),
        Entry<rti::ResponsePnLPositionSnapshot>(403),
        Entry<rti::InstrumentPnLPositionUpdate>(450),
        Entry<rti::AccountPnLPositionUpdate>(451),
        Entry<rti::RequestExitPosition>(3504),
        Entry<rti::ResponseExitPosition>(3505),
        };
        // Prototype does a binary search, so the order has to hold wherever a new entry is added
        // above. Ids must also be unique, since a search returns just one of two equal entries.
        std::sort(t.begin(), t.end(), [](const TemplateEntry& a, const TemplateEntry& b) { return a.Id < b.Id; });
        return t;
    }();
    return table;
}

// Without an id the text says "desconocida", which happens when parsing broke before the field was
// reached or the body was too large to parse.
[[noreturn]] void ThrowMalformed(std::optional<int> templateId, std::size_t length) {
    const std::string which = templateId ? std::to_string(*templateId) : std::string("desconocida");
    throw RithmicException(fmt::format("Mensaje de Rithmic mal formado (plantilla {}, {} bytes)", which, length));
}

// Both passes run protobuf's own parser over the body as over one stream: tags until the input
// ends, an end-group tag also ending the message; a zero tag and broken varints, lengths and groups
// fail. (The generated code rests on these parts of the library too.)
template <class Parser>
bool ParseWith(Parser& parser, std::span<const std::uint8_t> body) {
    static constexpr char empty = 0;  // an empty span may hold no pointer, which protobuf copies from
    const char* data = body.empty() ? &empty : reinterpret_cast<const char*>(body.data());
    const char* ptr = nullptr;
    // The constructor stores the start of the input in `ptr`. The recursion limit bounds how
    // deeply messages and groups may nest, and `false` turns off aliasing, so parsed strings do
    // not point into `body`.
    gp::internal::ParseContext context(gp::io::CodedInputStream::GetDefaultRecursionLimit(), false, &ptr,
                                       gp::StringPiece(data, body.size()));
    // Works for a generated message and for TemplateIdReader alike, because both offer
    // _InternalParse with this signature.
    ptr = parser._InternalParse(ptr, &context);
    if (ptr == nullptr) return false;
    if (context.EndedAtLimit()) return true;
    // Ended by a tag: an end-group tag that lies wholly inside the body.
    return gp::internal::WireFormatLite::GetTagWireType(context.LastTag()) ==
               gp::internal::WireFormatLite::WIRETYPE_END_GROUP &&
           !context.IsExceedingLimit(ptr);
}

// Reads a body as `Base` does, keeping its `template_id` (the last value) and skipping every other
// field without storing it.
class TemplateIdReader {
public:
    // Empty until the field is met, which lets callers tell a missing id from one that is zero. It
    // keeps its value when a later part of the body fails to parse.
    std::optional<int> Id;

    // WireFormatParser reads each tag and calls one of the handlers below according to its wire
    // type, so their names and signatures must match what that template expects.
    const char* _InternalParse(const char* ptr, gp::internal::ParseContext* context) {
        return gp::internal::WireFormatParser(*this, ptr, context);
    }
    // Only a varint can set the id; the same field number with another wire type reaches a
    // different handler and is ignored. The cast keeps the low 32 bits.
    void AddVarint(std::uint32_t number, std::uint64_t value) {
        if (number == static_cast<std::uint32_t>(TemplateIdField)) Id = static_cast<std::int32_t>(value);
    }
    void AddFixed64(std::uint32_t, std::uint64_t) {}
    void AddFixed32(std::uint32_t, std::uint32_t) {}
    const char* ParseLengthDelimited(std::uint32_t, const char* ptr, gp::internal::ParseContext* context) {
        // ReadSize advances `ptr` past the length and sets it to null when the length is
        // malformed, so the check must come before Skip. For a five-byte string, `size` is 5 and
        // Skip returns the position just after the text.
        const int size = gp::internal::ReadSize(&ptr);
        if (ptr == nullptr) return nullptr;
        return context->Skip(ptr, size);
    }
    const char* ParseGroup(std::uint32_t number, const char* ptr, gp::internal::ParseContext* context) {
        // Rebuilds the start tag from field number and wire type: field 5 gives 5 * 8 + 3 = 43.
        // The context needs it to check that the group is closed by the end tag of the same field.
        return context->ParseGroup(this, ptr, number * 8 + gp::internal::WireFormatLite::WIRETYPE_START_GROUP);
    }
};

}  // namespace

int RithmicTemplates::ReadTemplateId(std::span<const std::uint8_t> body) {
    // Protobuf holds sizes as int, so a longer body is refused before any parsing.
    if (body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) ThrowMalformed(std::nullopt, body.size());
    TemplateIdReader reader;
    // The whole body is walked even after the id is found, so damage behind it is reported too,
    // with the id already read named in the error.
    if (!ParseWith(reader, body)) ThrowMalformed(reader.Id, body.size());
    // A well-formed body without the field yields 0, an id that the table does not contain.
    return reader.Id.value_or(0);
}

// Runs the same pass as ReadTemplateId but ignores whether it succeeded. A body that carries id
// 150 and is then cut short gives 150 here, where ReadTemplateId throws. Oversized bodies and
// those that break before the id give 0.
int RithmicTemplates::SeenTemplateId(std::span<const std::uint8_t> body) noexcept {
    if (body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
    TemplateIdReader reader;
    try {
        (void)ParseWith(reader, body);
    } catch (...) {
    }
    return reader.Id.value_or(0);
}

// Reports malformed input by returning false instead of throwing. The message is not cleared
// first, so fields it already holds are merged with those of the body; required fields are not
// checked either.
bool RithmicTemplates::Parse(std::span<const std::uint8_t> body, gp::Message& message) {
    return body.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) && ParseWith(message, body);
}

// Has three outcomes: true with a filled message, false with a null message when the id is not in
// the table, and RithmicException for malformed bytes. In the false case `templateId` is still
// set, so the caller can tell which template was skipped.
bool RithmicTemplates::TryParse(std::span<const std::uint8_t> body, int& templateId,
                                std::shared_ptr<gp::Message>& message) {
    // Drops the caller's earlier message at once, so it cannot be mistaken for the result when
    // this call returns false or throws.
    message.reset();
    templateId = ReadTemplateId(body);
    const gp::Message* prototype = Prototype(templateId);
    if (prototype == nullptr) return false;
    // New() creates an empty message of the prototype's concrete type on the heap; the shared
    // pointer takes ownership, so it is freed if parsing throws.
    std::shared_ptr<gp::Message> parsed(prototype->New());
    if (!ParseWith(*parsed, body)) ThrowMalformed(templateId, body.size());
    // Handed out only after a complete parse, so the caller never receives a half-filled message.
    message = std::move(parsed);
    return true;
}

const gp::Message* RithmicTemplates::Prototype(int templateId) {
    const std::vector<TemplateEntry>& table = Table();
    const auto it = std::lower_bound(table.begin(), table.end(), templateId,
                                     [](const TemplateEntry& e, int id) { return e.Id < id; });
    // lower_bound gives the first id not below the one sought, hence the equality check: 14 lands
    // on the entry for 16 and yields null, and an id above 3505 lands on the end.
    return it != table.end() && it->Id == templateId ? it->Prototype : nullptr;
}

// Taken from the sorted table, so the ids come out ascending. The returned reference stays valid
// for the rest of the program.
const std::vector<int>& RithmicTemplates::Ids() {
    static const std::vector<int> ids = [] {
        std::vector<int> out;
        for (const TemplateEntry& e : Table()) out.push_back(e.Id);
        return out;
    }();
    return ids;
}

// For example, 313 gives true and 203 gives false; an id that is not in the table also gives
// false.
bool RithmicTemplates::FinalReplyCarriesData(int templateId) {
    return std::find(DataFinalTemplates.begin(), DataFinalTemplates.end(), templateId) != DataFinalTemplates.end();
}

// The Spanish phrases start with an article and in lower case, so they fit inside a sentence. They
// are string literals, so the views never dangle. Ids outside the list, such as 150, give no
// subject.
std::optional<std::string_view> RithmicTemplates::TradingSubject(int templateId) noexcept {
    switch (templateId) {
        case 313: return "la respuesta a una orden nueva";
        case 315: return "la respuesta a un cambio de orden";
        case 317: return "la respuesta a una cancelación";
        case 321: return "la lista de órdenes";
        case 351: return "una notificación de orden";
        case 352: return "una notificación del mercado (ejecución)";
        case 401: return "la respuesta a la suscripción de posiciones";
        case 403: return "la foto de posiciones";
        case 450: return "una posición";
        case 451: return "el resumen de la cuenta";
        case 3505: return "la respuesta al cierre de una posición";
        default: return std::nullopt;
    }
}

}  // namespace vc::rithmic
