/*
 * Turns typed text into a symbol shown in the window. Button click and key filter both lead to
 * LoadTickerAsync, which trims and upper-cases the text, tries the local table first and otherwise
 * starts a coroutine on the worker pool. The completion handler posts the outcome to the Qt
 * application's thread, where a match is registered, then shown, and Finish restores the controls.
 * The button's enabled state is the busy flag of the whole cycle.
 */
#include "App/Window/TickerBox.h"

#include <exception>
#include <optional>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <boost/asio/co_spawn.hpp>

#include "App/Widgets/ButtonIcons.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Market/Instruments.h"
#include "Ibkr/AssetSearcher.h"
#include "Core/Common/Errors.h"

namespace vc::app {

TickerBox::TickerBox(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    text_ = new QLineEdit;
    text_->setPlaceholderText(QStringLiteral("Ticker"));
    text_->setFixedWidth(110);
    text_->setMaxLength(MaxLength);
    // The filter sees key presses before the line edit does; returning true for Enter there stops
    // the event from travelling further.
    text_->installEventFilter(this);
    load_ = new QPushButton(QStringLiteral("Cargar"));
    ButtonIcons::WithIcon(load_, QString::fromLatin1(DialogKit::DownloadIcon.data()));
    load_->setMinimumWidth(70);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    layout->addWidget(load_, 0, Qt::AlignVCenter);
    connect(load_, &QPushButton::clicked, this, [this] { LoadTickerAsync(); });
}

bool TickerBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            LoadTickerAsync();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TickerBox::LoadTickerAsync() {
    const std::string text = core::common::Text::ToUpperAscii(core::common::Text::Trim(text_->text().toStdString()));
    // Enter and outside callers bypass the button, so its disabled state has to be tested here to
    // keep a second search from starting.
    if (text.empty() || !load_->isEnabled()) return;
    if (core::market::Instruments::Find(text)) {
        if (hooks_.ShowSymbol) hooks_.ShowSymbol(text);
        text_->clear();
        return;
    }
    connections::IbkrConnection* ibkr = hooks_.Ibkr;
    // On this path the text stays in the box, so the user can connect and press Enter again.
    if (!ibkr || ibkr->State() != ibkr::TwsConnectionState::Connected) {
        if (hooks_.Notice) hooks_.Notice(Q(text) + QStringLiteral(" no está en la lista: conecta con IBKR para buscarlo"), NoticeSeconds);
        return;
    }
    load_->setEnabled(false);
    text_->setEnabled(false);
    ButtonIcons::SetText(load_, QStringLiteral("Buscando…"));
    // The box may be destroyed while the search runs; the QPointer then turns null instead of
    // dangling.
    const QPointer<TickerBox> self(this);
    boost::asio::co_spawn(
        core::common::WorkerPool::Shared(), ibkr::AssetSearcher::SearchAsync(ibkr->Settings(), text),
        [self, text](std::exception_ptr failure, std::vector<core::quotes::AssetMatch> matches) {
            std::optional<std::string> error;
            if (failure) error = core::common::ExceptionMessage(failure);
            // The handler must not touch widgets on a pool thread. The application object is the
            // context because it does not depend on the box, and self is tested only once the
            // queued call runs on the UI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, text, matches = std::move(matches), error = std::move(error)] {
                    if (!self) return;
                    if (error) {
                        if (self->hooks_.Notice)
                            self->hooks_.Notice(QStringLiteral("No se pudo buscar ") + Q(text) + QStringLiteral(": ") +
                                                    Q(*error),
                                                NoticeSeconds);
                    } else {
                        const core::quotes::AssetMatch* found = nullptr;
                        // The first match with the same symbol wins, whatever its case; near
                        // matches are ignored. The pointer stays valid because the lambda owns the
                        // vector.
                        for (const auto& match : matches)
                            if (core::common::Text::EqualsIgnoreCase(match.Symbol, text)) {
                                found = &match;
                                break;
                            }
                        // Registration comes first because ShowSymbol expects a symbol of the
                        // instrument table; a refused registration ends in the same notice as no
                        // match.
                        if (found && core::market::Instruments::TryRegister(found->ToInstrument())) {
                            if (self->hooks_.ShowSymbol) self->hooks_.ShowSymbol(found->Symbol);
                            self->text_->clear();
                        } else if (self->hooks_.Notice) {
                            self->hooks_.Notice(QStringLiteral("IBKR no encuentra un activo con el ticker ") + Q(text),
                                                NoticeSeconds);
                        }
                    }
                    // Reached after success, failure and no match alike; otherwise the controls
                    // would stay disabled.
                    self->Finish();
                },
                Qt::QueuedConnection);
        });
}

void TickerBox::Finish() {
    ButtonIcons::SetText(load_, QStringLiteral("Cargar"));
    load_->setEnabled(true);
    text_->setEnabled(true);
}

}  // namespace vc::app
