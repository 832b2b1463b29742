#pragma once
// An Asio executor that runs its work on the UI thread, queued behind the events there, in the
// thread of a target object; work for a target that no longer exists is dropped. Coroutines of
// UI components run on it, so that every continuation after an await is back on the UI thread.

#include <memory>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>

namespace vc::app::trading {

class UiExecutor {
public:
    explicit UiExecutor(QObject* target) noexcept : target_(target) {}

    boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept { return Context(); }
    static constexpr boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) noexcept {
        return boost::asio::execution::blocking.never;
    }

    template <class F>
    void execute(F&& work) const {
        QObject* target = target_.data();
        if (!target) return;
        auto task = std::make_shared<std::decay_t<F>>(std::forward<F>(work));
        QMetaObject::invokeMethod(target, [task] { std::move (*task)(); }, Qt::QueuedConnection);
    }

    bool operator==(const UiExecutor& other) const noexcept { return target_ == other.target_; }
    bool operator!=(const UiExecutor& other) const noexcept { return !(*this == other); }

private:
    // The context the executor names; nothing runs on it.
    static boost::asio::execution_context& Context();

    QPointer<QObject> target_;
};

}  // namespace vc::app::trading
