#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "App/Settings/FilePicker.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"

namespace file_picker_test {

namespace fs = std::filesystem;
using vc::app::settings::FilePicker;

// With the home folder missing, the folder picker opens where nothing is typed in its name field:
// the folder the user goes to is the one chosen (it offered the missing folder's name under every
// folder, and refused each as not found in a box of its own).
TEST(FilePickerTest, TheFolderTheUserGoesToIsChosenAlsoWithTheHomeFolderMissing) {
    vc::test::TempFolder folder;
    const fs::path chosen = folder.Path() / "elegida";
    fs::create_directories(chosen);
    for (const bool homeThere : {true, false}) {
        SCOPED_TRACE(homeThere ? "home folder there" : "home folder missing");
        const fs::path homeFolder = folder.Path() / (homeThere ? "casa" : "casa-que-no-esta");
        if (homeThere) fs::create_directories(homeFolder);
        const vc::test::ScopedVariable home("HOME", homeFolder.string());
        QWidget owner;
        std::optional<std::optional<fs::path>> answer;
        FilePicker::Desktop().ChooseFolder(&owner, QStringLiteral("Carpeta"),
                                           [&](std::optional<fs::path> path) { answer = std::move(path); });
        auto* picker = owner.findChild<QFileDialog*>();
        ASSERT_NE(picker, nullptr);
        picker->setDirectory(QString::fromStdString(chosen.string()));
        // A refusal is a modal box: closed as soon as it shows, so that it fails the test rather than holding it.
        QString refused;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refused = box->text();
                box->reject();
            }
        });
        closer.start(20);
        static_cast<QDialog*>(picker)->accept();  // the picker's "Choose"
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, chosen);
    }
}

}  // namespace file_picker_test
