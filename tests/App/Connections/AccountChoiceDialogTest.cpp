/*
 * Checks a dialog that offers a button per account and hands back either the chosen account or
 * nothing. One test builds it directly and compares the button texts, another opens it through
 * AskAsync and leaves it by different ways out, and the last checks its fixed texts and width and
 * keeps a picture. They share the Accounts list, whose order is the order expected of the buttons.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "App/Connections/AccountChoiceDialog.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::connections::AccountChoiceDialog;

namespace account_choice_dialog_test {

const std::vector<std::string> Accounts = {"U1234567", "U7654321", "DU999001"};

std::vector<QString> Texts(const AccountChoiceDialog& dialog) {
    std::vector<QString> texts;
    for (const QPushButton* b : dialog.AccountButtons()) texts.push_back(b->text());
    return texts;
}

TEST(AccountChoiceDialogTest, OneButtonPerAccountAndTheCurrentMarkedOnlyOnAnExactMatch) {
    // "U765432" is one character short and "u7654321" differs only in case, so neither may mark a
    // button.
    const struct {
        const char* Current;
        std::vector<QString> Texts;
    } cases[] = {
        {"U7654321", {"U1234567", "U7654321  (la primera del Gateway)", "DU999001"}},
        {"U765432", {"U1234567", "U7654321", "DU999001"}},
        {"u7654321", {"U1234567", "U7654321", "DU999001"}},
        {"", {"U1234567", "U7654321", "DU999001"}},
    };
    for (const auto& k : cases) {
        AccountChoiceDialog dialog(nullptr, Accounts, k.Current);
        EXPECT_EQ(Texts(dialog), k.Texts) << k.Current;
    }
}

TEST(AccountChoiceDialogTest, AnAccountButtonChoosesItAndEveryOtherWayOutGivesNone) {
    QWidget owner;
    owner.resize(700, 500);
    owner.show();
    const struct {
        const char* Name;
        int Press;  // an account button; -1 "Ahora no"; -2 the title bar's close
        std::optional<std::string> Answer;
    } cases[] = {
        {"first account", 0, "U1234567"},
        {"the current one", 1, "U7654321"},
        {"Ahora no", -1, std::nullopt},
        {"title bar", -2, std::nullopt},
    };
    for (const auto& k : cases) {
        // The outer optional tells whether the callback ran, the inner one what it was given; a
        // single optional could not tell "answered with none" from "never answered".
        std::optional<std::optional<std::string>> answer;
        auto* dialog = AccountChoiceDialog::AskAsync(&owner, Accounts, "U7654321",
                                                     [&](std::optional<std::string> a) { answer = a; });
        EXPECT_TRUE(dialog->isModal()) << k.Name;
        if (k.Press >= 0) dialog->AccountButtons()[static_cast<std::size_t>(k.Press)]->click();
        else if (k.Press == -1) dialog->NotNowButton()->click();
        else dialog->close();
        ASSERT_TRUE(answer) << k.Name;
        EXPECT_EQ(*answer, k.Answer) << k.Name;
        // No event loop runs here, so pending deleteLater requests are delivered by hand before
        // the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(AccountChoiceDialogTest, Picture) {
    // Declared before the dialog so that the theme outlives it.
    const vc::test::ThemedApplication theme;
    AccountChoiceDialog dialog(nullptr, Accounts, "U7654321");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Elegir cuenta de IBKR");
    EXPECT_EQ(dialog.width(), 560);
    EXPECT_EQ(dialog.NotNowButton()->text(), "Ahora no");
    vc::test::KeepPicture(dialog.grab().toImage(), "account-choice-dialog.png");
}

}  // namespace account_choice_dialog_test
