/*
 * Builds a source of ticks whose calls each turn a cursor into one HTTP request and its JSON
 * answer into ticks. What a request needs sits in one constant state that the source and its
 * running coroutines share, so calls do not depend on the arguments given at creation staying
 * alive. Failures leave as exceptions through the awaitable, while discarded rows only reach the
 * log. The address from the preferences is looked up separately and has to be passed in by the
 * caller.
 */
#include "App/Feeds/TickServerClient.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/UriText.h"
#include "Core/History/TickJson.h"
#include "Core/Settings/PreferencesStore.h"

namespace vc::app::feeds {

using core::common::AppLog;
using core::common::HttpClient;
using core::market::Tick;

namespace {

// The result is a view into the caller's characters, so it must not outlive them. "host//" gives
// "host", and a text of slashes alone gives an empty view.
std::string_view WithoutTrailingSlashes(std::string_view address) {
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    return address;
}

double SystemTime() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Dividing as double keeps the milliseconds: a count of 1500 gives 1.5.
    return static_cast<double>(ms.count()) / 1000.0;
}

struct SourceState {
    std::string Address;
    std::string Symbol;
    std::stop_token Cancel;
    std::shared_ptr<HttpClient> Client;
    std::function<double()> Now;
};

// A coroutine of its own (not a capturing lambda) so that its frame owns what it uses.
boost::asio::awaitable<std::vector<Tick>> Fetch(std::shared_ptr<const SourceState> state, std::int64_t cursor) {
    const double from = static_cast<double>(cursor);
    // There is no co_await here: the exchange runs synchronously and holds the thread that resumed
    // the coroutine.
    const core::common::HttpResponse response =
        state->Client->Get(TickServerClient::RequestUrl(state->Address, state->Symbol, from), state->Cancel);
    if (!response.IsSuccess())
        throw core::common::HttpError(fmt::format("El servidor de ticks respondió con el estado {}", response.Status));
    core::history::TickJsonRows rows = core::history::TickJson::Read(response.Body, from, state->Now());
    if (rows.Discarded() > 0)
        AppLog::Warning(fmt::format("Servidor de ticks {} desde {}: {} filas descartadas ({} incompletas, {} con "
                                    "valores no válidos)",
                                    state->Symbol, core::common::FormatNumber(from, "R"), rows.Discarded(),
                                    rows.Dropped, rows.Rejected));
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the whole batch would be copied.
    co_return std::move(rows.Ticks);
}

}  // namespace

std::shared_ptr<HttpClient> TickServerClient::SharedClient() {
    static const std::shared_ptr<HttpClient> client = core::common::MakeHttpClient(
        {.ConnectTimeout = ConnectTimeout, .RequestTimeout = RequestTimeout});
    return client;
}

std::optional<std::string> TickServerClient::ConfiguredAddress(std::optional<std::filesystem::path> preferencesFile) {
    const std::filesystem::path path =
        preferencesFile ? *preferencesFile
                        : core::common::DataFolder::File(core::settings::PreferencesStore::FileName);
    core::settings::PreferencesStore store(path);
    const core::settings::Preferences preferences = store.Load();
    // The view points into `preferences`, hence the copy into a new string before returning.
    const std::string_view address = WithoutTrailingSlashes(preferences.TickServer);
    if (address.empty()) return std::nullopt;
    return std::string(address);
}

std::string TickServerClient::RequestUrl(std::string_view address, std::string_view symbol, double from) {
    // The symbol is escaped so that characters such as "&" or a space cannot break the query. The
    // address is trimmed here too, since callers may pass one that did not come from
    // ConfiguredAddress.
    return fmt::format("{}/v1/ticks?symbol={}&from={}&limit={}", WithoutTrailingSlashes(address),
                       core::common::UriText::EscapeData(symbol), core::common::FormatNumber(from, "R"), Limit);
}

core::history::TickBatchFetcher TickServerClient::For(std::string address, std::string symbol, std::stop_token cancel,
                                                      std::shared_ptr<HttpClient> client,
                                                      std::function<double()> now) {
    auto state = std::make_shared<const SourceState>(SourceState{
        std::move(address), std::move(symbol), std::move(cancel), client ? std::move(client) : SharedClient(),
        now ? std::move(now) : std::function<double()>(SystemTime)});
    // Fetch receives its own copy of the pointer, so a started request survives the destruction of
    // the source that began it.
    return [state](std::int64_t cursor) { return Fetch(state, cursor); };
}

}  // namespace vc::app::feeds
