#include "App/Settings/FilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace vc::app::settings {

namespace {

class DesktopPicker final : public FilePicker {
public:
    void ChooseSaveFile(QWidget* owner, const FileRequest& request, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, request.Title, QDir::homePath(), request.Filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(request.DefaultExtension);
        dialog->selectFile(request.SuggestedName);
        Show(dialog, std::move(chosen));
    }

    void ChooseOpenFile(QWidget* owner, const FileRequest& request, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, request.Title, QDir::homePath(), request.Filter);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        Show(dialog, std::move(chosen));
    }

    void ChooseFolder(QWidget* owner, const QString& title, Chosen chosen) override {
        auto* dialog = new QFileDialog(owner, title, QDir::homePath());
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        Show(dialog, std::move(chosen));
    }

private:
    static void Show(QFileDialog* dialog, Chosen chosen) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto done = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::urlSelected, dialog, [chosen, done](const QUrl& url) {
            *done = true;
            if (!url.isLocalFile()) {
                chosen(std::nullopt);
                return;
            }
            chosen(std::filesystem::path(url.toLocalFile().toStdString()));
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
