#include "App/Legal/LegalGate.h"

#include <QPointer>
#include <QWidget>

#include "App/Dialogs/ConfirmDialog.h"
#include "App/LaterOnUiThread.h"
#include "App/Legal/TermsDialog.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Legal/LegalTexts.h"

namespace vc::app::legal {

using core::legal::LegalAcceptance;
using core::legal::LegalTexts;

namespace {

std::shared_ptr<LegalAcceptance>& Installed() {
    static std::shared_ptr<LegalAcceptance> store = std::make_shared<LegalAcceptance>(LegalAcceptance::InMemory());
    return store;
}

// Records a yes in the store, then `then` on the UI thread once it is in the file, with the error
// when it could not be recorded (at once for a no). A folder that does not answer holds no thread:
// the answer waits for the write.
void Record(bool accepted, void (LegalAcceptance::*record)(LegalAcceptance::Written),
            std::function<void(std::exception_ptr)> then) {
    if (!accepted) {
        then(nullptr);
        return;
    }
    try {
        (LegalGate::Store().*record)([then](const std::string& error) {
            LaterOnUiThread([then, error] {
                then(error.empty() ? nullptr : std::make_exception_ptr(core::common::Error(error)));
            });
        });
    } catch (...) {
        then(std::current_exception());
    }
}

// Answers, or reports the error of recording (logged, and answered no, when nobody takes it).
void Finish(bool accepted, const std::exception_ptr& error, const LegalGate::Answer& done,
            const LegalGate::Failure& failed) {
    if (error) {
        if (failed) {
            failed(error);
            return;
        }
        core::common::AppLog::Error("No se pudo guardar la aceptación", error);
        accepted = false;
    }
    if (done) done(accepted);
}

}  // namespace

LegalAcceptance& LegalGate::Store() { return *Installed(); }

void LegalGate::UseStore(std::shared_ptr<LegalAcceptance> store) {
    if (store) Installed() = std::move(store);
}

void LegalGate::EnsureTermsAsync(QWidget* owner, Answer done, Failure failed) {
    if (Store().TermsAccepted()) {
        if (done) done(true);
        return;
    }
    QPointer<QWidget> shown(owner);
    if (owner) owner->hide();
    // A record that is there but does not read is why the terms come back: the user is told.
    QString note;
    if (const std::optional<std::string> problem = Store().ReadProblem()) {
        core::common::AppLog::Warning("No se pudo leer la aceptación de las condiciones guardada (" + *problem +
                                      "); se vuelven a pedir");
        note = QStringLiteral("No se pudo leer la aceptación que tenías guardada («%1»: %2), así que se vuelven a "
                              "pedir las condiciones.")
                   .arg(Q(LegalAcceptance::FileName), QString::fromStdString(*problem));
    }
    TermsDialog::ShowAsync(
        [shown, done = std::move(done), failed = std::move(failed)](bool accepted) {
            Record(accepted, &LegalAcceptance::AcceptTerms, [shown, accepted, done, failed](std::exception_ptr error) {
                if (shown) shown->show();
                Finish(accepted, error, done, failed);
            });
        },
        note);
}

void LegalGate::EnsureOrderRiskAsync(QWidget* owner, const QString& accountDescription, Answer done, Failure failed) {
    if (Store().OrderRiskAccepted()) {
        if (done) done(true);
        return;
    }
    const QString text = Q(LegalTexts::OrderRiskBody()) + QStringLiteral("\n\nCuenta: ") + accountDescription;
    ConfirmDialog::AskAsync(owner, Q(LegalTexts::OrderRiskTitle), text, QStringLiteral("Entiendo y activo"), true,
                            [done = std::move(done), failed = std::move(failed)](bool confirmed) {
                                Record(confirmed, &LegalAcceptance::AcceptOrderRisk,
                                       [confirmed, done, failed](std::exception_ptr error) {
                                           Finish(confirmed, error, done, failed);
                                       });
                            });
}

}  // namespace vc::app::legal
