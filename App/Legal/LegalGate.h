#pragma once
// The two acceptances between the user and the program: the conditions of use (before the
// program can be used at all) and the order-risk notice (before a trading panel may send orders).
// Each is recorded with the version of its text in the process's acceptance store. UI thread;
// the questions are asked without blocking, the answer comes through a callback.

#include <exception>
#include <functional>
#include <memory>

#include <QString>

class QWidget;

namespace vc::core::legal {
class LegalAcceptance;
}

namespace vc::app::legal {

class LegalGate {
public:
    using Answer = std::function<void(bool accepted)>;
    // The acceptance could not be recorded; no answer follows.
    using Failure = std::function<void(std::exception_ptr error)>;

    // The process's store; one kept in memory until the start-up sequence installs the file's.
    static core::legal::LegalAcceptance& Store();
    static void UseStore(std::shared_ptr<core::legal::LegalAcceptance> store);

    // True at once when the current terms are accepted; otherwise hides the owner (the splash,
    // when there is one), shows the terms dialog, records a yes, and once it is in the file shows
    // the owner again and answers (the event loop goes on meanwhile).
    static void EnsureTermsAsync(QWidget* owner, Answer done, Failure failed = nullptr);

    // True at once when the current order-risk notice is accepted; otherwise asks with the danger
    // confirmation over the owner, naming the account, records a yes and answers once it is in
    // the file.
    static void EnsureOrderRiskAsync(QWidget* owner, const QString& accountDescription, Answer done,
                                     Failure failed = nullptr);
};

}  // namespace vc::app::legal
