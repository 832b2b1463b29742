/*
 * Joins two tick fetchers into one that chooses between them on each call. The choice lives in a
 * shared state, so a failure seen in one call steers the later ones.
 */
#include "Core/History/TickBatchSources.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vc::core::history {

namespace {

struct PreferRemoteState {
    TickBatchFetcher Remote;
    TickBatchFetcher Fallback;
    TickBatchSources::FailureCallback OnRemoteFailure;
    bool RemoteAvailable = true;  // touched by one call at a time
};

// A coroutine of its own (not a capturing lambda) so that its frame owns what it uses.
boost::asio::awaitable<std::vector<market::Tick>> FetchPreferringRemote(std::shared_ptr<PreferRemoteState> state,
                                                                std::int64_t cursor) {
    if (state->RemoteAvailable) {
        std::optional<std::vector<market::Tick>> batch;
        // The error is carried out of the handler because co_await is not allowed inside a catch
        // block, and the fallback still has to be awaited.
        std::exception_ptr failure;
        try {
            batch = co_await state->Remote(cursor);
        } catch (...) {
            failure = std::current_exception();
        }
        // With cursor 1000, a first tick at 1300 is accepted; one at 1301 or an empty batch goes
        // to the fallback, and the remote stays in use.
        if (failure) {
            state->RemoteAvailable = false;
            if (state->OnRemoteFailure) state->OnRemoteFailure(failure);
        } else if (!batch->empty() &&
                   batch->front().Timestamp - static_cast<double>(cursor) <= TickBatchSources::MaxRemoteLeadSeconds) {
            co_return std::move(*batch);
        }
    }
    co_return co_await state->Fallback(cursor);
}

}  // namespace

TickBatchFetcher TickBatchSources::PreferRemote(TickBatchFetcher remote, TickBatchFetcher fallback,
                                                FailureCallback onRemoteFailure) {
    // Copies of the returned function share this state.
    auto state = std::make_shared<PreferRemoteState>(
        PreferRemoteState{std::move(remote), std::move(fallback), std::move(onRemoteFailure)});
    return [state](std::int64_t cursor) { return FetchPreferringRemote(state, cursor); };
}

}  // namespace vc::core::history
