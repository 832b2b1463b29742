/*
 * Runs one Rithmic connection as a small state machine guarded by a mutex. ConnectAsync waits for
 * a running release, drops the previous connection, opens the account and then the hub, and
 * publishes both under one lock. OnStopped starts StopAsync when a published plant ends for good,
 * and both paths release through DisconnectCoreAsync. Two one-shot completions, for the attempt
 * and for the release, let later callers wait for work already under way. The mutex is never held
 * while awaiting or raising Changed, because listeners call getters that lock it again.
 */
#include "App/Connections/RithmicConnection.h"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/system/system_error.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicTradingAccount.h"

namespace vc::app::connections {

namespace asio = boost::asio;
using core::common::AppLog;
using rithmic::RithmicDataHub;
using rithmic::RithmicTradingAccount;

namespace {

// The failures a connection attempt reports as its result: a Rithmic refusal, an invalid
// operation, a time-out or cancellation, an I/O, TLS or WebSocket error. Other failures propagate.
std::optional<std::string> ReportedMessage(const std::exception_ptr& failure) {
    // Rethrowing is how the stored exception's type is recovered. None tells the caller to rethrow
    // the original failure instead of turning it into a result text.
    try {
        std::rethrow_exception(failure);
    } catch (const rithmic::RithmicException& e) {
        return e.what();
    } catch (const core::common::InvalidOperationError& e) {
        return e.what();
    } catch (const core::common::OperationCanceledError& e) {
        return e.what();
    } catch (const boost::system::system_error& e) {
        return e.code().message();  // what() also names the library's source file
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

RithmicConnection::RithmicConnection(Options options) : options_(std::move(options)) {}

// Waits for nothing. The signal handlers and coroutines hold a plain pointer to this object, so
// DisposeAsync must have finished before it is destroyed.
RithmicConnection::~RithmicConnection() = default;

int RithmicConnection::State() const {
    std::lock_guard lock(mutex_);
    // A running attempt wins over a stored account, so the state still reads connecting when the
    // new account has just been published. A missing hub does not affect it.
    return connecting_ ? Connecting : account_ ? Connected : Disconnected;
}

std::string RithmicConnection::ConnectionName() const {
    std::lock_guard lock(mutex_);
    return connectionName_;
}

std::string RithmicConnection::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// The caller shares ownership: the object stays alive after a disconnect, although it has then
// been disposed.
std::shared_ptr<RithmicTradingAccount> RithmicConnection::Account() const {
    std::lock_guard lock(mutex_);
    return account_;
}

std::shared_ptr<RithmicDataHub> RithmicConnection::DataHub() const {
    std::lock_guard lock(mutex_);
    return dataHub_;
}

std::optional<rithmic::RithmicAccountSummary> RithmicConnection::Summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

std::vector<std::string> RithmicConnection::RecentMessages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

rithmic::RithmicCredentials RithmicConnection::CredentialsOf(const core::connections::Connection& profile) {
    using core::common::Text;
    // The fields are filled by position, so their order must match the credentials type. The
    // password is not trimmed because spaces may belong to it.
    return {std::string(Text::Trim(profile.RithmicUrl)), std::string(Text::Trim(profile.RithmicSystem)),
            std::string(Text::Trim(profile.RithmicUser)), profile.Password, std::string(AppName), std::string(AppVersion)};
}

void RithmicConnection::AddMessage(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(core::common::FormatLocalTime(std::chrono::system_clock::now(),
                                                          core::common::LocalTimeFormat::HourMinuteSecond) +
                            "  " + text);
        // One message comes in per call, so dropping one is enough: the 31st pushes out the oldest
        // and 30 remain.
        if (messages_.size() > MaxMessages) messages_.erase(messages_.begin());
    }
    Changed();
}

// Expected failures come back as text and others are thrown. The refusals before the attempt
// begins return early, leaving the state and the last error as they were and raising no Changed.
asio::awaitable<std::optional<std::string>> RithmicConnection::ConnectAsync(core::connections::Connection profile) {
    if (profile.Kind != core::connections::ConnectionKind::Rithmic) co_return std::string("La conexión no es de Rithmic");
    if (profile.Password.empty()) co_return std::string("Falta la contraseña: edita la conexión y vuelve a escribirla");
    std::stop_token cancellation;
    std::shared_ptr<core::common::OneShotCompletion<void>> ended;
    {
        std::lock_guard lock(mutex_);
        if (disposing_) co_return std::string("La conexión con Rithmic se está cerrando");
        if (connecting_) co_return std::string("Ya hay una conexión en curso");
        // Set under the same lock as the checks, so two simultaneous calls cannot both start. The
        // stop source is renewed because one that has been stopped cannot be rearmed.
        connecting_ = true;
        lastError_.clear();
        connectStop_ = std::stop_source();
        cancellation = connectStop_.get_token();
        ended = connectEnded_ = std::make_shared<core::common::OneShotCompletion<void>>();
    }
    Changed();

    std::optional<std::string> result;
    std::exception_ptr unexpected;
    std::shared_ptr<RithmicTradingAccount> account;
    try {
        // A release begun by a stopped plant must end first; then the previous connection is
        // dropped, so that two are not held at once.
        co_await AwaitStopAsync();
        co_await DisconnectCoreAsync();
        account = std::make_shared<RithmicTradingAccount>(profile.Name, CredentialsOf(profile), options_.Chooser,
                                                          options_.Timing);
        // The handlers are attached before opening, so messages and figures raised during the
        // login are not lost.
        account->SummaryChanged.connect([this](const rithmic::RithmicAccountSummary& summary) {
            {
                std::lock_guard lock(mutex_);
                summary_ = summary;
            }
            Changed();
        });
        account->ConnectionMessage.connect([this](const std::string& text) { AddMessage(text); });
        // The raw pointer serves only as an identity for OnStopped. Capturing the shared pointer
        // would make the account own itself through its own signal.
        account->Stopped.connect([this, source = account.get()](const std::string& text) { OnStopped(source, text); });

        std::exception_ptr failure;
        try {
            co_await account->OpenAsync(cancellation);
            std::shared_ptr<RithmicDataHub> hub = co_await OpenDataHubAsync(profile, cancellation);
            {
                std::lock_guard lock(mutex_);
                account_ = account;
                dataHub_ = std::move(hub);
                connectionName_ = profile.Name;
            }
            const std::optional<rithmic::RithmicAccountIdentity> identity = account->Identity();
            // An account without a known identity is announced as real, the cautious choice.
            AddMessage("Conectado a la cuenta " + (identity ? identity->AccountId : std::string()) + " de Rithmic" +
                       (identity && identity->IsPaper() ? " (simulación)" : " (REAL)"));
        } catch (...) {
            // The failure is kept for later because C++ does not allow co_await inside a catch
            // handler.
            failure = std::current_exception();
        }
        if (failure) {
            const std::optional<std::string> message = ReportedMessage(failure);
            if (!message) std::rethrow_exception(failure);
            AppLog::Error("No se pudo conectar con Rithmic (" + profile.Name + ")", failure);
            // This account was not published, so DisconnectCoreAsync would not find it; it has to
            // be disposed here.
            co_await account->DisposeAsync();
            result = "No se pudo conectar con Rithmic: " + *message;
            std::lock_guard lock(mutex_);
            lastError_ = *result;
        }
    } catch (...) {
        // Held back until the attempt is closed below. Otherwise the state would stay at
        // connecting and a waiting DisposeAsync would not resume.
        unexpected = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared before Changed, so listeners already read the final state.
        connecting_ = false;
        connectEnded_.reset();
    }
    Changed();
    // The last use of this object: a release waiting for the attempt goes on from here.
    ended->TrySetResult();
    if (unexpected) std::rethrow_exception(unexpected);
    co_return result;
}

// Returns the open hub, or null when it fails for an expected reason, which leaves the account
// usable for trading. A cancellation counts as such a reason, so the attempt can still publish the
// account; DisposeAsync releases it after waiting.
asio::awaitable<std::shared_ptr<RithmicDataHub>> RithmicConnection::OpenDataHubAsync(
    const core::connections::Connection& profile, std::stop_token cancellation) {
    auto hub = std::make_shared<RithmicDataHub>(profile.Name, CredentialsOf(profile), options_.Chooser, options_.Timing);
    hub->ConnectionMessage.connect([this](const std::string& text) { AddMessage(text); });
    hub->Stopped.connect([this, source = hub.get()](const std::string& text) { OnStopped(source, text); });
    std::exception_ptr failure;
    try {
        co_await hub->OpenAsync(cancellation);
        co_return hub;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<std::string> message = ReportedMessage(failure);
    if (!message) std::rethrow_exception(failure);
    AppLog::Error("Los datos de Rithmic (" + profile.Name + ") no están disponibles", failure);
    AddMessage("Datos de Rithmic no disponibles: " + *message);
    co_await hub->DisposeAsync();
    co_return nullptr;
}

asio::awaitable<void> RithmicConnection::DisconnectCoreAsync() {
    std::shared_ptr<RithmicTradingAccount> account;
    std::shared_ptr<RithmicDataHub> hub;
    {
        std::lock_guard lock(mutex_);
        // The pointers are taken out under the lock, so readers see the connection gone before the
        // slow disposal starts, and a second call finds nothing to dispose. Changed is left to the
        // callers.
        account = std::move(account_);
        hub = std::move(dataHub_);
        account_.reset();
        dataHub_.reset();
        summary_.reset();
        connectionName_.clear();
    }
    if (hub) co_await hub->DisposeAsync();
    if (account) co_await account->DisposeAsync();
}

asio::awaitable<void> RithmicConnection::DisconnectAsync() {
    co_await AwaitStopAsync();
    co_await DisconnectCoreAsync();
    Changed();
}

asio::awaitable<void> RithmicConnection::DisposeAsync() {
    std::shared_ptr<core::common::OneShotCompletion<void>> attempt;
    {
        std::lock_guard lock(mutex_);
        disposing_ = true;  // a plant that stops from now on starts no release of its own, nor a connect
        // An attempt under way is cancelled and waited for: it reports into this object until it ends.
        connectStop_.request_stop();
        attempt = connectEnded_;
    }
    // The attempt is awaited before the release, since it may still publish an account and a hub
    // that the last step must find.
    if (attempt) co_await attempt->WaitAsync();
    co_await AwaitStopAsync();
    co_await DisconnectCoreAsync();
}

void RithmicConnection::OnStopped(const void* source, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        // Another plant of the same connection may stop too, or the source is already released.
        if (disposing_ || stopping_ || !source || (source != account_.get() && source != dataHub_.get())) return;
        // Created under the same lock as the check, so when the account and the hub stop together
        // only the first starts a release.
        stopping_ = std::make_shared<core::common::OneShotCompletion<void>>();
    }
    // Raised on the plant's supervision task, which the release waits for: released elsewhere.
    asio::co_spawn(core::common::WorkerPool::Shared(), StopAsync(text), asio::detached);
}

asio::awaitable<void> RithmicConnection::StopAsync(std::string text) {
    {
        std::lock_guard lock(mutex_);
        lastError_ = text;  // before the state reads disconnected
    }
    try {
        co_await DisconnectCoreAsync();
    } catch (...) {
        // Logged and not passed on, because the completion below must still be set or those
        // waiting in AwaitStopAsync would hang.
        AppLog::Error("No se pudo cerrar la conexión con Rithmic", std::current_exception());
    }
    std::shared_ptr<core::common::OneShotCompletion<void>> done;
    {
        std::lock_guard lock(mutex_);
        // Moving it out empties the member, which allows a later stop to start a new release.
        done = std::move(stopping_);
    }
    AddMessage(text);
    done->TrySetResult();
}

asio::awaitable<void> RithmicConnection::AwaitStopAsync() {
    std::shared_ptr<core::common::OneShotCompletion<void>> stopping;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the completion alive while waiting, even after StopAsync has taken it out
        // of the member.
        stopping = stopping_;
    }
    if (stopping) co_await stopping->WaitAsync();
}

}  // namespace vc::app::connections
