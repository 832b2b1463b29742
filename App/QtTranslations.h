#pragma once
// Qt's own texts (standard buttons, the colour picker, file dialogs, context menus of text boxes)
// in Spanish: the toolkit's "qtbase_es" translations, and the few texts that file lacks (the type
// the file dialogs give a folder), in the application while the object lives. UI thread.

#include <memory>

#include <QString>

class QTranslator;

namespace vc::app {

class QtTranslations {
public:
    static constexpr const char* FileName = "qtbase_es.qm";

    // Loads the file from `folder` (the toolkit's translations folder when empty). A file that is
    // missing or cannot be read is logged, once, and Qt's texts stay in English.
    explicit QtTranslations(const QString& folder = QString());
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    bool Loaded() const noexcept { return translator_ != nullptr; }

    static QString ToolkitFolder();

private:
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QTranslator> missing_;  // what the toolkit's file lacks
};

}  // namespace vc::app
