/*
 * Tests the gate that asks for the terms of use and the order risk, together with its dialogs and
 * the record it keeps. A question is answered at once when the stored acceptance covers it;
 * otherwise a dialog opens, the test presses its widgets, and the answer comes through a callback.
 * The terms dialog takes the owner window's place until it is answered. LegalGate holds its store
 * statically, so the fixture installs a new one for each test, and the behaviour without a store
 * needs a separate process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "App/Dialogs/ConfirmDialog.h"
#include "App/Legal/LegalGate.h"
#include "App/Legal/TermsDialog.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Legal/LegalTexts.h"
#include "Support/FileText.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"
#include "Support/RunUntil.h"

using vc::app::ConfirmDialog;
using vc::app::legal::LegalGate;
using vc::app::legal::TermsDialog;
using vc::core::legal::LegalAcceptance;
using vc::core::legal::LegalTexts;
namespace fs = std::filesystem;
namespace c = std::chrono;

namespace {

// A whole number of seconds, so cutting it to seconds for the record loses nothing and the stored
// time can be compared exactly.
c::system_clock::time_point Moment() { return c::sys_days{c::year{2026} / 11 / 3} + c::hours{8} + c::minutes{30}; }

// Counts how often a widget is hidden.
class HideCounter final : public QObject {
public:
    int Hidden = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++Hidden;
        // False lets the event go on to the widget; the filter only counts.
        return false;
    }
};

TermsDialog* OpenTermsDialog() {
    // The gate does not hand its dialog back, so it is looked for among the top-level widgets.
    // Hidden ones are passed over, since an answered dialog may still be waiting for its deletion.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TermsDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Saves a grab for looking at when VC_PICTURES_DIR names a folder.
void Keep(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VC_PICTURES_DIR"))
        image.save(QString::fromStdString((fs::path(dir) / name).string()), "PNG");
}

// The gate on an acceptance file in a folder of the test, with a fixed clock; an owner window
// standing in for the splash.
class LegalGateTest : public ::testing::Test {
protected:
    LegalGateTest() {
        // Replaces the store of the test before. The clock is fixed here, so an acceptance made
        // through the gate carries a known time.
        LegalGate::UseStore(std::make_shared<LegalAcceptance>(File(), [] { return Moment(); }));
        owner_.resize(300, 200);
        owner_.show();
        // Installed after the window is shown, so the count starts with the gate's own doing.
        owner_.installEventFilter(&hides_);
    }
    ~LegalGateTest() override {
        // A test that stops halfway leaves its dialog open, and the next test would then find that
        // one instead of its own.
        if (TermsDialog* dialog = OpenTermsDialog()) dialog->close();
        // Carried out while the owner and the counter still exist, as members are destroyed only
        // after this body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fs::path File() const { return folder_.Path() / "legal_acceptance.json"; }

    vc::test::TempFolder folder_;
    QWidget owner_;
    HideCounter hides_;
};

TEST_F(LegalGateTest, AcceptedTermsOfTheCurrentVersionAskNothingAndLeaveTheOwnerShown) {
    // Written through another object after the gate's store was made, so the gate has to look at
    // the file when it is asked and not only when the store is built.
    LegalAcceptance(File()).AcceptTerms();
    std::optional<bool> answer;
    LegalGate::EnsureTermsAsync(&owner_, [&](bool a) { answer = a; });
    // No event loop has run in between: a known acceptance is answered within the call itself.
    EXPECT_EQ(answer, true);
    EXPECT_EQ(OpenTermsDialog(), nullptr);
    EXPECT_EQ(hides_.Hidden, 0);
    EXPECT_TRUE(owner_.isVisible());
}

TEST_F(LegalGateTest, AnotherVersionOrNoRecordShowsTheDialogAndEveryWayOutButAcceptingAnswersNo) {
    const struct {
        const char* Name;
        const char* File;  // null: no file
        const char* How;
        const char* Why;  // why the record gives no acceptance; null: no note
    } cases[] = {
        {"no file, Salir", nullptr, "exit", nullptr},
        {"older version, close button", R"({"terms_version": "2025-01-01"})", "close", nullptr},
        {"unreadable file, Escape", "{", "escape", "El texto no es JSON válido (error en el byte 2)"},
        {"order risk only, ticked then Salir", R"({"order_risk_version": "2026-10-30"})", "tickThenExit", nullptr},
        {"other members only, Salir", R"({"aceptado": true, "version": "2026-10-30"})", "exit",
         "no guarda ninguna aceptación, solo otros datos"},
        {"a number for the version, Salir", R"({"terms_version": 5})", "exit", "«terms_version» no es un texto"},
    };
    for (const auto& c : cases) {
        // Each case starts without the file of the one before; removing a file that is not there
        // is no error.
        fs::remove(File());
        if (c.File) vc::test::WriteAll(File(), c.File);
        // The text the file must still have afterwards; empty stands for no file at all.
        const std::string before = c.File ? c.File : "";
        std::optional<bool> answer;
        LegalGate::EnsureTermsAsync(&owner_, [&](bool a) { answer = a; });
        TermsDialog* dialog = OpenTermsDialog();
        ASSERT_NE(dialog, nullptr) << c.Name;
        // The owner gives way to the dialog before anything is answered.
        EXPECT_FALSE(owner_.isVisible()) << c.Name;
        EXPECT_FALSE(answer) << c.Name;
        // Only a record that gives no acceptance of the kind it should says why the terms come back.
        EXPECT_EQ(!dialog->NoteLine()->isHidden(), c.Why != nullptr) << c.Name;
        // Having no file, or a record that holds only the other kind of acceptance, is an ordinary
        // first question and gets no note. The wording takes in the reason, so each case checks
        // its own.
        if (c.Why) {
            EXPECT_EQ(dialog->NoteLine()->text().toStdString(),
                      std::string("No se pudo leer la aceptación que tenías guardada («legal_acceptance.json»: ") +
                          c.Why + "), así que se vuelven a pedir las condiciones.")
                << c.Name;
            if (c.File && std::string(c.File) == "{") Keep(dialog->grab().toImage(), "terms-unreadable-record.png");
        }
        const std::string how = c.How;
        if (how == "exit") dialog->ExitButton()->click();
        else if (how == "close") dialog->close();
        else if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else {
            // Ticking the box is not yet an acceptance: leaving afterwards must still answer no
            // and write nothing.
            dialog->AcceptBox()->setChecked(true);
            dialog->ExitButton()->click();
        }
        // A refusal is answered within the click, as there is nothing to save. Accepting has to
        // wait for the file, as the next test shows.
        EXPECT_EQ(answer, false) << c.Name;
        EXPECT_TRUE(owner_.isVisible()) << c.Name;
        EXPECT_EQ(OpenTermsDialog(), nullptr) << c.Name;
        // When there should be no file, one that has appeared gives "escrito", which cannot equal
        // the empty text expected.
        EXPECT_EQ(c.File ? vc::test::ReadAll(File()) : std::string(fs::exists(File()) ? "escrito" : ""), before)
            << c.Name;
    }
}

TEST_F(LegalGateTest, TheDialogAcceptsOnlyWhileTheBoxIsTickedAndRecordsTheVersionAndTime) {
    std::optional<bool> answer;
    LegalGate::EnsureTermsAsync(&owner_, [&](bool a) { answer = a; });
    TermsDialog* dialog = OpenTermsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "VeltranoCharts · Condiciones de uso y aviso de riesgo");
    EXPECT_EQ(dialog->size(), QSize(760, 720));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    // Not modal, and the question does not block: the call returns while the dialog is open and
    // the answer comes later through the callback.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLabel*>("heroTitle")->text(), "Condiciones de uso y aviso de riesgo");
    EXPECT_EQ(dialog->findChild<QLabel*>("heroSubtitle")->text(), "Léelas antes de empezar a usar VeltranoCharts.");
    EXPECT_EQ(dialog->findChild<QLabel*>("termsText")->text().toStdString(), LegalTexts::TermsBody());
    EXPECT_EQ(dialog->findChild<QScrollArea*>("termsScroll")->height(), 380);
    EXPECT_EQ(dialog->AcceptBox()->text(), "He leído las condiciones y el aviso de riesgo, y las acepto.");
    EXPECT_EQ(dialog->ExitButton()->text(), "Salir");
    EXPECT_EQ(dialog->AcceptButton()->text(), "Aceptar y continuar");
    EXPECT_LT(dialog->ExitButton()->x(), dialog->AcceptButton()->x());

    EXPECT_FALSE(dialog->AcceptBox()->isChecked());
    EXPECT_FALSE(dialog->AcceptButton()->isEnabled());
    QCoreApplication::processEvents();  // the layout settles
    // Kept from before the box is ticked, for comparing the button's colours and for looking for
    // the text's pixels at the end.
    const QImage unticked = dialog->grab().toImage();
    Keep(unticked, "terms-dialog.png");
    const auto* scroll = dialog->findChild<QScrollArea*>("termsScroll");
    // The scrolling area in the dialog's coordinates, which are those of the grabbed picture.
    const QRect area(scroll->mapTo(dialog, QPoint(0, 0)), scroll->size());
    dialog->AcceptBox()->setChecked(true);
    EXPECT_TRUE(dialog->AcceptButton()->isEnabled());
    // Only the enabled button wears the accent: a disabled one does not look pressable.
    const QPoint corner = dialog->AcceptButton()->mapTo(dialog, QPoint(4, 4));
    // The point lies four pixels in from the button's top left corner, so it shows the button's
    // background and not its caption.
    EXPECT_NE(unticked.pixel(corner), qRgb(0x2f, 0x81, 0xf7));
    EXPECT_EQ(dialog->grab().toImage().pixel(corner), qRgb(0x2f, 0x81, 0xf7));
    // Unticking takes the permission back; the button follows the box both ways.
    dialog->AcceptBox()->setChecked(false);
    EXPECT_FALSE(dialog->AcceptButton()->isEnabled());
    dialog->AcceptButton()->click();  // disabled: nothing happens
    EXPECT_FALSE(answer);
    dialog->AcceptBox()->setChecked(true);
    dialog->AcceptButton()->click();

    // Answered once the acceptance is in its file.
    EXPECT_TRUE(vc::test::RunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(OpenTermsDialog(), nullptr);
    EXPECT_TRUE(owner_.isVisible());
    // Hidden once for the whole question, so the owner does not flicker between the dialog and the
    // answer.
    EXPECT_EQ(hides_.Hidden, 1);
    const LegalAcceptance::Record stored = LegalAcceptance(File()).Read();
    EXPECT_EQ(stored.TermsVersion, "2026-10-30");
    EXPECT_EQ(stored.TermsAcceptedAtUtc, c::floor<c::seconds>(Moment()));
    // The two acceptances are recorded apart: the terms say nothing about the order risk.
    EXPECT_FALSE(stored.OrderRiskVersion);

    // The terms text is painted in its light colour inside the scrolling area.
    EXPECT_GT(vc::test::CountNear(unticked, qRgb(0xe8, 0xec, 0xf1), area.left(), area.top(), area.right(), area.bottom(), 40),
              500);
}

TEST_F(LegalGateTest, TheOrderRiskIsConfirmedOnceForEveryAccountAndARefusalStoresNothing) {
    // Asks once and returns the answer. A null press means that no dialog may appear; "grab" takes
    // a picture and then cancels.
    const auto ask = [&](const QString& account, const char* press) {
        std::optional<bool> answer;
        LegalGate::EnsureOrderRiskAsync(&owner_, account, [&](bool a) { answer = a; });
        // This dialog is a child of the owner, unlike the one for the terms, so it is found
        // through the owner.
        auto* dialog = owner_.findChild<ConfirmDialog*>();
        if (!press) {
            EXPECT_EQ(dialog, nullptr);
            return answer;
        }
        EXPECT_NE(dialog, nullptr);
        // A fatal assertion needs a function that returns nothing, so the lambda leaves by hand
        // before it uses the pointer.
        if (!dialog) return answer;
        EXPECT_EQ(dialog->windowTitle(), "Activar el envío de órdenes reales");
        const auto* message = dialog->findChild<QLabel*>("confirmMessage");
        EXPECT_EQ(message->text(), QString::fromStdString(LegalTexts::OrderRiskBody()) + "\n\nCuenta: " + account);
        // Shown whole, the account line included: the message ends inside the visible body.
        QCoreApplication::processEvents();
        const QWidget* body = dialog->findChild<QScrollArea*>("dialogScroll")->viewport();
        // The lower edge of the message, in the coordinates of the visible area, may not pass its
        // height; otherwise the account line would need scrolling.
        EXPECT_LE(message->mapTo(body, QPoint(0, message->height())).y(), body->height());
        EXPECT_EQ(dialog->ActionButton()->text(), "Entiendo y activo");
        EXPECT_TRUE(dialog->ActionButton()->styleSheet().contains("#a8433b"));
        if (std::string(press) == "grab") {
            Keep(dialog->grab().toImage(), "order-risk-dialog.png");
            press = "cancel";
        }
        (std::string(press) == "confirm" ? dialog->ActionButton() : dialog->CancelButton())->click();
        // The closed dialog has to be gone before the next question, or findChild would return it
        // again and the case without a question would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(vc::test::RunUntil([&] { return answer.has_value(); }));  // a yes once it is recorded
        return answer;
    };

    EXPECT_EQ(ask("Interactive Brokers · U1234567", "grab"), false);
    // A refusal leaves no trace, which is why the next call has to ask again.
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(ask("Interactive Brokers · U1234567", "cancel"), false);  // asked again
    EXPECT_EQ(ask("Rithmic · APEX-1", "confirm"), true);
    const LegalAcceptance::Record stored = LegalAcceptance(File()).Read();
    EXPECT_EQ(stored.OrderRiskVersion, "2026-10-30");
    EXPECT_EQ(stored.OrderRiskAcceptedAtUtc, c::floor<c::seconds>(Moment()));
    // The reverse of the terms test: confirming the order risk does not accept the terms.
    EXPECT_FALSE(stored.TermsVersion);
    // The record holds no account, so one confirmation covers an account that was not asked about
    // before.
    EXPECT_EQ(ask("Interactive Brokers · U7654321", nullptr), true);  // any account, no question
}

TEST(LegalGateStoreTest, UntilAStoreIsInstalledAcceptancesLiveInMemory) {
    // The flag is global to the test program, so the former style is kept and put back at the end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing installed a store
    // The child tells its findings by exit code: 2 when the terms already count as accepted at the
    // start, 1 when the acceptance is not kept or something was written to the temporary or
    // configuration folder, 0 when it lives in memory only. It is a plain TEST because the fixture
    // would install a store.
    EXPECT_EXIT(
        {
            const vc::test::TempFolder temp;
            ::setenv("TMPDIR", temp.Path().c_str(), 1);
            if (LegalGate::Store().TermsAccepted()) std::_Exit(2);
            LegalGate::Store().AcceptTerms();
            const bool kept = LegalGate::Store().TermsAccepted();
            const bool written = !fs::is_empty(temp.Path()) || !fs::is_empty(std::getenv("XDG_CONFIG_HOME"));
            std::_Exit(kept && !written ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(LegalGateTest, AnAcceptanceThatCannotBeRecordedIsAFailureOfTheQuestion) {
    fs::create_directory(folder_.Path() / "legal_acceptance.tmp");  // the write cannot go through
    std::optional<bool> answer;
    std::exception_ptr error;
    // The third argument receives a failure to record, which is neither a yes nor a no.
    LegalGate::EnsureTermsAsync(&owner_, [&](bool a) { answer = a; }, [&](std::exception_ptr e) { error = e; });
    TermsDialog* dialog = OpenTermsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->AcceptBox()->setChecked(true);
    dialog->AcceptButton()->click();
    // Waits for either outcome, so a wrong answer ends the wait and shows up in the checks below.
    EXPECT_TRUE(vc::test::RunUntil([&] { return error || answer; }));
    EXPECT_TRUE(error);
    EXPECT_FALSE(answer);
    // The owner comes back after a failure too, so the user is not left without a window.
    EXPECT_TRUE(owner_.isVisible());
}

}  // namespace
