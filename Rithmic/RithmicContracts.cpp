/*
 * Looks up the contract currently traded for a root symbol by sending one front-month request to
 * the ticker plant and scanning its replies. The feed's start and the hub's own lookup both go
 * through this one coroutine.
 */
#include "Rithmic/RithmicContracts.h"

#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/request_front_month_contract.pb.h"
#include "Rithmic/Rti/response_front_month_contract.pb.h"

namespace vc::rithmic {

// The plant and instrument are held by reference across the wait, so the caller must keep both
// alive until the coroutine ends.
boost::asio::awaitable<std::optional<std::string>> RithmicContracts::FrontMonthAsync(
    RithmicPlant& plant, const core::market::Instrument& instrument, std::stop_token cancellation) {
    rti::RequestFrontMonthContract request;
    request.set_template_id(113);
    request.set_symbol(instrument.Symbol);
    request.set_exchange(instrument.Exchange);
    request.set_need_updates(false);
    const RithmicReplies replies = co_await plant.RequestAsync(request, 114, std::move(cancellation));
    // Replies of another type, or with an empty symbol, are passed over rather than treated as
    // errors.
    for (const auto& message : replies)
        if (const auto* reply = dynamic_cast<const rti::ResponseFrontMonthContract*>(message.get());
            reply && !reply->trading_symbol().empty())
            co_return reply->trading_symbol();
    co_return std::nullopt;
}

}  // namespace vc::rithmic
