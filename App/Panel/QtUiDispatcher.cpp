/*
 * Hands work to the thread that built the dispatcher by queueing it on a context object living
 * there, and repeats one tick through a timer that is the context's child. Every path goes through
 * that context, so deleting it ends the timer and discards calls still queued to it.
 */
#include "App/Panel/QtUiDispatcher.h"

#include <memory>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace vc::app::panel {

QtUiDispatcher::QtUiDispatcher() : context_(new QObject), timer_(new QTimer(context_)) {
    QObject::connect(timer_, &QTimer::timeout, context_, [this] {
        if (tick_) tick_();
    });
}

QtUiDispatcher::~QtUiDispatcher() {
    QObject* context = context_.data();
    if (!context) return;
    if (QThread::currentThread() == context->thread()) {
        // Deleting the context takes its child timer along, so no tick can reach the dead
        // dispatcher.
        delete context;
    } else {
        // The timer ends with its context in its own thread; until then nothing may call back here.
        QMetaObject::invokeMethod(context, [timer = timer_] { timer->stop(); }, Qt::QueuedConnection);
        QObject::disconnect(timer_, nullptr, context, nullptr);
        context->deleteLater();
    }
}

void QtUiDispatcher::Post(std::function<void()> work) {
    QObject* context = context_.data();
    if (!context) return;
    auto task = std::make_shared<std::function<void()>>(std::move(work));
    QMetaObject::invokeMethod(context, [task] { (*task)(); }, Qt::QueuedConnection);
}

void QtUiDispatcher::StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
    // The tick is stored before the start; starting a running timer restarts it with the new
    // interval.
    tick_ = std::move(tick);
    timer_->start(interval);
}

void QtUiDispatcher::StopTimer() { timer_->stop(); }

bool QtUiDispatcher::TimerRunning() const { return timer_->isActive(); }

}  // namespace vc::app::panel
