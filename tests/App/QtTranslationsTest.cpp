// Qt's own texts in Spanish while the program runs: the colour picker that an indicator's settings
// open and the standard button of the start-up's notice; without the translation file the program
// goes on, in English, and the log says why once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "App/App.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Indicators/IndicatorSettingsDialog.h"
#include "App/QtTranslations.h"
#include "App/Replay/ReplayWindow.h"
#include "App/Widgets/ColorSwatchButton.h"
#include "App/Window/ChartWindow.h"
#include "Core/Common/AppLog.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Support/CapturedLog.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace qt_translations_test {

using vc::app::App;
using vc::app::ChartWindow;
using vc::app::QtTranslations;
using vc::test::RunUntil;
namespace fs = std::filesystem;

// The texts a user reads in a widget: its labels and buttons, without mnemonic marks.
QStringList TextsIn(const QWidget* widget) {
    // findChildren walks the whole subtree, and isVisible is false for anything under a hidden
    // parent, so a widget that is not on screen yields an empty list. text() returns a copy, so
    // removing the mark leaves the widget alone: "&Basic colors" is listed as "Basic colors".
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text().remove(u'&');
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty()) texts << button->text().remove(u'&');
    return texts;
}

// Starts the program on a temporary data folder and takes it down again after each test. A test
// that needs a particular file in that folder writes it before calling Start, because the
// constructor only creates the folder and records the acceptance of the terms.
class QtTranslationsTest : public ::testing::Test {
protected:
    QtTranslationsTest() : data_(folder_.Path() / "VeltranoCharts") {
        fs::create_directories(data_);
        vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
    }
    ~QtTranslationsTest() override {
        // The program goes while its data folder still exists. No event loop runs after this
        // point, so objects left to deleteLater are deleted by delivering their events by hand.
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ChartWindow* Start() {
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        // The windows are built over several turns of the event loop.
        EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
        return app_->Windows().at(0);
    }

    // Order matters here: data_ is built from folder_, and members are destroyed from the bottom
    // up, so log_ outlives everything else.
    vc::test::CapturedLog log_;
    vc::test::TempFolder folder_;
    fs::path data_;
    std::unique_ptr<App> app_;
};

TEST_F(QtTranslationsTest, TheColourPickerOfAnIndicatorsSettingsSpeaksSpanish) {
    const vc::test::ThemedApplication theme;
    ChartWindow* w = Start();
    w->show();
    // The legend's first row, its settings button, the first colour swatch of the dialog.
    vc::app::chart::IndicatorLegend* legend = w->AllLegends().at(0);
    // The search below accepts visible buttons only, so the rows have to be unfolded first.
    if (legend->IsCollapsed()) legend->ToggleCollapsed();
    QPushButton* settings = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (QPushButton* b : legend->findChildren<QPushButton*>())
            if (b->isVisible() && b->toolTip() == QStringLiteral("Ajustes")) settings = b;
        return settings != nullptr;
    }));
    settings->click();
    vc::app::indicators::IndicatorSettingsDialog* dialog = nullptr;
    // The search is repeated on each turn and stores its result in the condition itself; dialog
    // stays null until the window has such a child.
    ASSERT_TRUE(RunUntil([&] { return (dialog = w->findChild<vc::app::indicators::IndicatorSettingsDialog*>()) != nullptr; }));
    vc::app::ColorSwatchButton* swatch = dialog->findChild<vc::app::ColorSwatchButton*>();
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    ASSERT_TRUE(RunUntil([&] { return swatch->Picker()->isVisible(); }));
    vc::test::KeepPicture(swatch->Picker()->window()->grab().toImage(), "selector-de-color.png");
    const QStringList texts = TextsIn(swatch->Picker());
    // Absence alone would also hold for an empty list; the check for "Colores básicos" after the
    // loop shows that texts were really read.
    for (const char* english : {"Basic colors", "Custom colors", "Pick Screen Color", "Add to Custom Colors", "Hue:",
                                "Sat:", "Val:", "Red:", "Green:", "Blue:"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << " in " << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Colores básicos"))) << texts.join(" | ").toStdString();
    dialog->reject();
}

TEST_F(QtTranslationsTest, TheStartupNoticeHasASpanishStandardButton) {
    // The temporary stream is closed at the end of this statement, so the unreadable preferences
    // are on disk before Start builds the program.
    std::ofstream(data_ / "preferences.json") << "{ no es JSON";
    Start();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible()) box = b;
        return box != nullptr;
    }));
    // button() gives null when the box has no such standard button, and the next line dereferences
    // it.
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("Aceptar"));
    box->close();
}

// The folder picker of the strategy replay («Elegir…»), Qt's own file dialog, speaks Spanish
// through and through: its captions, buttons and headers, and the type of each folder it lists;
// in the C locale and in a Spanish one.
TEST_F(QtTranslationsTest, TheFileDialogCallsAFolderCarpeta) {
    const vc::test::ThemedApplication theme;
    ChartWindow* w = Start();
    w->show();
    // The subfolder gives the picker's list a row, without which there would be no type to read.
    fs::create_directories(folder_.Path() / "cintas" / "ES");
    const vc::test::ScopedVariable home("HOME", (folder_.Path() / "cintas").string().c_str());
    for (const char* locale : {"C", "es_ES"}) {
        SCOPED_TRACE(locale);
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // setDefault; the end of the round puts it back.
        const QLocale before;
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QAction* entry = nullptr;
        // Emitting the signal runs the slots connected to it without opening the menu, so entries
        // prepared at that moment are in place before the search.
        Q_EMIT w->ViewMenu()->aboutToShow();
        for (QAction* a : w->ViewMenu()->actions())
            if (a->text().startsWith(QStringLiteral("Replay de estrategias"))) entry = a;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        vc::app::replay::ReplayWindow* replay = nullptr;
        ASSERT_TRUE(RunUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* r = dynamic_cast<vc::app::replay::ReplayWindow*>(top); r && r->isVisible()) replay = r;
            return replay != nullptr;
        }));
        QPushButton* browse = nullptr;
        for (QPushButton* b : replay->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Elegir…")) browse = b;
        ASSERT_NE(browse, nullptr);
        browse->click();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (dialog = replay->findChild<QFileDialog*>()) && dialog->isVisible(); }));
        // Qt's widget-based file dialog keeps its model as a child; the listed types and the
        // column headers are read from there.
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The folders of the home folder, as the list shows them.
        QStringList types;
        // The model reads folders in a background thread, so the row count can be 0 at first. The
        // list is cleared on each attempt to avoid repeated entries; column 2 holds the type.
        ASSERT_TRUE(RunUntil([&] {
            const QModelIndex root = model->index(model->rootPath());
            types.clear();
            for (int row = 0; row < model->rowCount(root); ++row)
                types << model->data(model->index(row, 2, root)).toString();
            return !types.isEmpty();
        })) << model->rootPath().toStdString();
        vc::test::KeepPicture(dialog->grab().toImage(), (std::string("selector-de-carpeta-") + locale + ".png").c_str());
        QStringList texts = TextsIn(dialog) + types;
        // Headers are neither labels nor buttons, so TextsIn does not find them.
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
        // contains compares whole entries and minds case: "Open" would match only an entry that
        // reads exactly that.
        for (const char* english : {"Folder", "Name", "Size", "Type", "Date Modified", "Look in:", "Directory:", "Cancel",
                                    "Choose", "Open", "Files of type:", "Drive"})
            EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << " in " << texts.join(" | ").toStdString();
        EXPECT_TRUE(types.contains(QStringLiteral("Carpeta"))) << types.join(" | ").toStdString();
        dialog->reject();
        replay->close();
        // Pending deletions are carried out now, before the next locale searches the top-level
        // windows again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLocale::setDefault(before);
    }
}

TEST_F(QtTranslationsTest, WithoutTheFileQtStaysInEnglishAndTheLogSaysSoOnce) {
    const vc::test::TempFolder empty;
    {
        const QtTranslations missing(QString::fromStdString(empty.Path().string()));
        EXPECT_FALSE(missing.Loaded());
        // Without a matching translation, translate returns its source text, mnemonic mark
        // included.
        EXPECT_EQ(QCoreApplication::translate("QColorDialog", "&Basic colors"), QStringLiteral("&Basic colors"));
        QColorDialog picker;  // Qt's dialogs still open
        // A native picker would take its texts from the platform instead of from Qt.
        picker.setOptions(QColorDialog::DontUseNativeDialog);
        picker.show();
        EXPECT_TRUE(picker.isVisible());
    }
    const std::string text = log_.Text();
    const std::string expected = (empty.Path() / QtTranslations::FileName).string();
    const auto first = text.find(expected);
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first hit, so a second mention of the path
    // anywhere in the log fails the test.
    EXPECT_EQ(text.find(expected, first + 1), std::string::npos) << text;
    // The toolkit's own file loads, and its texts follow while it is in place.
    {
        const QtTranslations shipped;
        EXPECT_TRUE(shipped.Loaded()) << QtTranslations::ToolkitFolder().toStdString();
        EXPECT_NE(QCoreApplication::translate("QColorDialog", "&Basic colors"), QStringLiteral("&Basic colors"));
    }
    // The block above has ended and destroyed its object, so the lookup gives the English source
    // again.
    EXPECT_EQ(QCoreApplication::translate("QColorDialog", "&Basic colors"), QStringLiteral("&Basic colors"));
}

}  // namespace qt_translations_test
