#pragma once
// The desktop's file pickers behind a small seam, so that tests choose the file. A picker answers
// through its callback with the chosen local path, or none when the user cancelled.

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace vc::app::settings {

struct FileRequest {
    QString Title;
    QString SuggestedName;     // save pickers only
    QString DefaultExtension;  // save pickers only, without the dot
    QString Filter;            // "Name (*.json)"
};

class FilePicker {
public:
    using Chosen = std::function<void(std::optional<std::filesystem::path> path)>;

    virtual ~FilePicker() = default;
    virtual void ChooseSaveFile(QWidget* owner, const FileRequest& request, Chosen chosen) = 0;
    virtual void ChooseOpenFile(QWidget* owner, const FileRequest& request, Chosen chosen) = 0;
    // One existing folder; a picker that offers no folders answers none.
    virtual void ChooseFolder(QWidget* owner, const QString& title, Chosen chosen) {
        (void)owner;
        (void)title;
        chosen(std::nullopt);
    }

    // The pickers of the desktop (modeless QFileDialog windows of the owner).
    static FilePicker& Desktop();
};

}  // namespace vc::app::settings
