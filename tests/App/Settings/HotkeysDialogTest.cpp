/*
 * Checks how pressed keys become shortcut texts and how the shortcuts dialog records, refuses,
 * frees and resets them. Key presses are sent to the box of an action; the store behind the dialog
 * accepts the text or answers with a message, and the tests compare the box, the status line and
 * the store. Store and dialog share a hotkeys.json in a temporary folder, so a change can be
 * followed to disk. A binding counts at once, and a failed write is told apart from it, through
 * the notices.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "App/Settings/HotkeysDialog.h"
#include "App/Settings/KeyGestureText.h"
#include "Core/Common/FileNotices.h"
#include "Core/Settings/HotkeyStore.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/Saved.h"
#include "Support/ThemedApplication.h"
#include "Support/TempFolder.h"

using vc::app::settings::HotkeysDialog;
using vc::app::settings::KeyGestureText;
using vc::core::settings::HotkeyStore;

namespace hotkeys_dialog_test {

TEST(KeyGestureTextTest, ModifiersInOrderThenTheKeysName) {
    // Modifiers come out as Ctrl, Alt, Shift, Meta, whatever the key. The keypad flag is no
    // modifier but part of the key's name, so 5 on the keypad is Numpad5 and can be bound apart
    // from the 5 of the top row. The plus key is spelled out, which leaves the + sign as the
    // separator: Ctrl+Plus.
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
    } cases[] = {
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Del"},
        {Qt::Key_Shift, Qt::ShiftModifier, ""},
        {Qt::Key_Control, Qt::ControlModifier, ""},
        {Qt::Key_Alt, Qt::AltModifier, ""},
        {Qt::Key_Meta, Qt::MetaModifier, ""},
        {Qt::Key_5, Qt::AltModifier, "Alt+5"},
        {Qt::Key_5, Qt::KeypadModifier, "Numpad5"},
        {Qt::Key_0, Qt::NoModifier, "0"},
        {Qt::Key_W, Qt::ShiftModifier, "Shift+W"},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, "Ctrl+Alt+Shift+Meta+A"},
        {Qt::Key_F11, Qt::NoModifier, "F11"},
        {Qt::Key_Escape, Qt::NoModifier, "Esc"},
        {Qt::Key_Return, Qt::NoModifier, "Enter"},
        {Qt::Key_Home, Qt::NoModifier, "Home"},
        {Qt::Key_Space, Qt::ControlModifier, "Ctrl+Space"},
        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_Plus, Qt::ControlModifier, "Ctrl+Plus"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(KeyGestureText::From(k.Key, k.Modifiers), k.Text) << k.Text;
        // The same key goes through the overload that takes an event, so the two ways in cannot
        // drift apart.
        const QKeyEvent event(QEvent::KeyPress, k.Key, k.Modifiers);
        EXPECT_EQ(KeyGestureText::From(event), k.Text);
    }
}

// The dialog over a store on a file of the test.
class HotkeysDialogTest : public ::testing::Test {
protected:
    // The members are built in the order of their declaration, folder, store, dialog, and
    // destroyed in reverse, so the dialog is gone before the store it works on.
    HotkeysDialogTest() : store_(folder_.Path() / "hotkeys.json"), dialog_(store_) { dialog_.show(); }
    // Takes the action's id as stored in the file, such as buy_at_bid, not the name shown to the
    // user.
    QLineEdit* Box(const char* id) { return dialog_.ShortcutBox(id); }
    QString Status() { return dialog_.Status()->text(); }

    vc::test::TempFolder folder_;
    HotkeyStore store_;
    HotkeysDialog dialog_;
};

TEST_F(HotkeysDialogTest, ShowsEveryActionWithItsBindingAndTheFixedKeys) {
    EXPECT_EQ(dialog_.windowTitle(), "Atajos de teclado");
    EXPECT_EQ(dialog_.width(), 680);
    EXPECT_EQ(Box("buy_at_bid")->text(), "W");
    EXPECT_EQ(Box("buy_at_market")->text(), "");
    EXPECT_EQ(Box("buy_at_market")->placeholderText(), "sin atajo");
    // Read-only, so a key press is taken as a shortcut to record and not as text typed into the
    // box.
    EXPECT_TRUE(Box("buy_at_bid")->isReadOnly());
    EXPECT_EQ(Box("delete_drawing")->text(), "Del");
    bool fixedShown = false;
    // The fixed keys have no box of their own, so their line is looked for among the texts of the
    // labels.
    for (const QLabel* l : dialog_.findChildren<QLabel*>())
        fixedShown |= l->text() == "Ctrl+Shift+Del  ·  Borrar los rangos de perfil";
    EXPECT_TRUE(fixedShown);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(dialog_.CloseButton()->isDefault());
}

TEST_F(HotkeysDialogTest, KeysPressedInABoxAreRecordedOrRefusedWithTheStoresMessage) {
    // These keys belong to a fixed shortcut, so the store refuses them. The box must go on showing
    // the binding still in force, W, and not the keys that were tried.
    QTest::keyClick(Box("buy_at_bid"), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Status(), "Ctrl+Shift+Del ya lo usa «Borrar los rangos de perfil»");
    EXPECT_EQ(Box("buy_at_bid")->text(), "W");

    // Holding Shift is how a combination begins, so it must change neither the binding nor the
    // message; the earlier refusal stays on show until a whole shortcut is accepted.
    QTest::keyClick(Box("buy_at_bid"), Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone
    EXPECT_EQ(Box("buy_at_bid")->text(), "W");
    EXPECT_EQ(Status(), "Ctrl+Shift+Del ya lo usa «Borrar los rangos de perfil»");

    QTest::keyClick(Box("buy_at_market"), Qt::Key_5, Qt::AltModifier);
    EXPECT_EQ(Box("buy_at_market")->text(), "Alt+5");
    EXPECT_EQ(Status(), "");
    // Asks the store in the other direction, from keys to action, which shows that the binding
    // reached it and not just the box.
    EXPECT_EQ(store_.ActionFor("Alt+5"), "buy_at_market");
    QTest::keyClick(Box("sell_at_market"), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(Box("sell_at_market")->text(), "Numpad5");
    EXPECT_EQ(store_.Sequence("sell_at_market"), "Numpad5");

    // Escape is recorded like any key, not taken by the dialog.
    QTest::keyClick(Box("break_even"), Qt::Key_Escape);
    // A QDialog closes on Escape by default. The key has to reach the box instead, where it is
    // refused because drawing already uses it.
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(Status(), "Esc ya lo usa «Cancelar el dibujo en curso»");
}

TEST_F(HotkeysDialogTest, ATakenShortcutIsFreedWithQuitarFirst) {
    // W belongs to buy_at_bid by default. A taken shortcut is not moved over silently: the first
    // try leaves S in place, and the same key goes through once the other action has let go of it.
    QTest::keyClick(Box("sell_at_ask"), Qt::Key_W);
    EXPECT_EQ(Status(), "W ya lo usa «Comprar: limitada al bid»");
    EXPECT_EQ(Box("sell_at_ask")->text(), "S");
    dialog_.RemoveButton("buy_at_bid")->click();
    EXPECT_EQ(Box("buy_at_bid")->text(), "");
    EXPECT_EQ(Status(), "");
    QTest::keyClick(Box("sell_at_ask"), Qt::Key_W);
    EXPECT_EQ(Box("sell_at_ask")->text(), "W");
    EXPECT_EQ(Status(), "");
    EXPECT_NE(vc::test::ReadSaved(folder_.Path() / "hotkeys.json").find("\"sell_at_ask\": \"W\""), std::string::npos);
}

TEST_F(HotkeysDialogTest, ResetAllClearsTheRedMessageAndRestoresTheDefaults) {
    // One change that is accepted and one that is refused, so the reset has both a binding to undo
    // and a message to clear.
    QTest::keyClick(Box("buy_at_market"), Qt::Key_M);
    QTest::keyClick(Box("sell_at_ask"), Qt::Key_W);
    ASSERT_NE(Status(), "");
    dialog_.ResetButton()->click();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Box("buy_at_market")->text(), "");
    EXPECT_EQ(store_.Sequence("buy_at_market"), "");
}

// A file that cannot be written: the binding is in use at once and the failed write is told once,
// naming the file (the program's notices show it); the dialog stays open.
TEST_F(HotkeysDialogTest, AFileThatCannotBeWrittenKeepsTheBindingInUseAndIsTold) {
    std::filesystem::create_directory(folder_.Path() / "hotkeys.json.tmp");  // the write cannot go through
    vc::test::AllSaved();  // other tests' writes told before the mark
    // Notices are counted from here on. The saves still pending from other tests were flushed just
    // before, so their failures cannot be counted as this test's.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    QTest::keyClick(Box("buy_at_bid"), Qt::Key_B);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Box("buy_at_bid")->text(), "B");
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "B");
    dialog_.ResetButton()->click();  // fails the same way
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "W");
    // Both writes, of B and of the reset, must have been tried before the notices are counted; two
    // failures of the same kind have to give one notice.
    vc::test::AllSaved();
    const std::vector<std::string> told = vc::test::NoticesWith(mark, "No se pudieron guardar los atajos de teclado en «hotkeys.json»: ");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("No se pudieron guardar los atajos de teclado en «hotkeys.json»: ")) << told[0];
    EXPECT_TRUE(dialog_.isVisible());
}

TEST(HotkeysDialogPictureTest, ARefusedShortcutInRed) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    HotkeyStore store(folder.Path() / "hotkeys.json");
    HotkeysDialog dialog(store);
    dialog.show();
    // Provokes a refusal so that the status line has its red text, which the last check compares
    // with the exact colour.
    QTest::keyClick(dialog.ShortcutBox("buy_at_bid"), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    vc::test::KeepPicture(dialog.grab().toImage(), "hotkeys-dialog-top.png");
    auto* scroll = dialog.findChild<QScrollArea*>("dialogScroll");
    // The list is longer than the dialog's view, so a second picture is taken from the far end of
    // the scroll.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    vc::test::KeepPicture(dialog.grab().toImage(), "hotkeys-dialog.png");
    EXPECT_EQ(dialog.Status()->palette().color(QPalette::WindowText), QColor(0xf8, 0x51, 0x49));
}

}  // namespace hotkeys_dialog_test
