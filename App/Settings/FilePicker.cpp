#include "App/Settings/FilePicker.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>

namespace vc::app::settings {

namespace {

// Where a picker opens: the home folder, or the working folder when the home folder is missing.
// A picker opened on a missing folder shows its parent with the missing name typed in, and every
// folder chosen from there is refused as not found.
QString StartFolder() {
    const QString home = QDir::homePath();
    if (QFileInfo(home).isDir()) return home;
    const QString current = QDir::currentPath();
    return QFileInfo(current).isDir() ? current : QDir::rootPath();
}

class DesktopPicker final : public FilePicker {
public:
    void ChooseSaveFile(QWidget* owner, const FileRequest& request, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, request.Title, StartFolder(), request.Filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(request.DefaultExtension);
        dialog->selectFile(request.SuggestedName);
        Show(dialog, std::move(chosen));
    }

    void ChooseOpenFile(QWidget* owner, const FileRequest& request, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, request.Title, StartFolder(), request.Filter);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        Show(dialog, std::move(chosen));
    }

    void ChooseFolder(QWidget* owner, const QString& title, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, title, StartFolder());
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        Show(dialog, std::move(chosen));
    }

private:
    static void Show(QFileDialog* dialog, Chosen chosen) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto done = std::make_shared<bool>(false);
        // The toolkit's own dialog tells a choice only as a file; a native one tells it as a file
        // too when it is local.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, done](const QString& file) {
            if (file.isEmpty()) return;
            *done = true;
            chosen(std::filesystem::path(file.toStdString()));
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, done](int) {
            if (!*done) chosen(std::nullopt);
        });
        dialog->open();
    }
};

}  // namespace

FilePicker& FilePicker::Desktop() {
    static DesktopPicker picker;
    return picker;
}

}  // namespace vc::app::settings
