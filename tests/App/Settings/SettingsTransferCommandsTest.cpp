/*
 * Takes the export and import commands from the file picker to the message shown, with a picker
 * that answers at once instead of a dialog. The commands write in the background and reply through
 * a callback on the UI thread, so the fixture's helpers run the event loop until a placeholder
 * text is replaced. That keeps three results apart: a message, an empty optional for a cancelled
 * picker, and the placeholder when no reply has come. The tests then compare messages, log and
 * files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QDate>

#include "App/Settings/FilePicker.h"
#include "App/Settings/SettingsTransferCommands.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

using vc::app::settings::FilePicker;
using vc::app::settings::FileRequest;
using vc::app::settings::SettingsTransferCommands;
using vc::core::common::AppLog;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Answers every picker with the file the test set (none: cancelled) and keeps what it was asked.
class ChosenFile final : public FilePicker {
public:
    explicit ChosenFile(std::optional<fs::path> file) : file_(std::move(file)) {}
    // Calls back before returning, so the request is already stored in Asked when the command
    // itself returns, and the fixture can copy it without waiting.
    void ChooseSaveFile(QWidget*, const FileRequest& request, Chosen chosen) override {
        Asked = request;
        chosen(file_);
    }
    void ChooseOpenFile(QWidget*, const FileRequest& request, Chosen chosen) override {
        Asked = request;
        chosen(file_);
    }
    FileRequest Asked;

private:
    std::optional<fs::path> file_;
};

class SettingsTransferCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLog::Configure(logs_.Path());
        WriteAll(data_ / "preferences.json", R"({"ntfy_topic": "t"})");
        WriteAll(data_ / "favorites.json", "[]");
    }
    // What the command shows once its writes have ended (it answers on the UI thread).
    std::optional<QString> Export(std::optional<fs::path> file) {
        ChosenFile picker(std::move(file));
        // Shared with the callback, so a reply that arrives after this helper has returned still
        // writes to live memory and not to a dead local.
        const auto shown = std::make_shared<std::optional<QString>>(NoAnswer);
        SettingsTransferCommands::ExportAsync(nullptr, data_.Path(), [shown](std::optional<QString> t) { *shown = t; }, picker);
        asked_ = picker.Asked;
        // The result of the wait is not checked here: without a reply the placeholder is returned,
        // and the caller's comparison fails showing that text.
        vc::test::RunUntil([&] { return *shown != NoAnswer; });
        return *shown;
    }
    std::optional<QString> Import(std::optional<fs::path> file) {
        ChosenFile picker(std::move(file));
        const auto shown = std::make_shared<std::optional<QString>>(NoAnswer);
        SettingsTransferCommands::ImportAsync(nullptr, data_.Path(), [shown](std::optional<QString> t) { *shown = t; }, picker);
        asked_ = picker.Asked;
        vc::test::RunUntil([&] { return *shown != NoAnswer; });
        return *shown;
    }

    // Has to differ from every real message, and cannot be an empty optional because that is the
    // reply for a cancelled picker.
    const QString NoAnswer = QStringLiteral("sin respuesta");
    std::string Log() {
        AppLog::Shutdown();
        return ReadAll(*AppLog::CurrentFile());
    }

    TempFolder logs_;
    TempFolder data_;
    TempFolder elsewhere_;
    FileRequest asked_;
};

TEST_F(SettingsTransferCommandsTest, ExportThenImportReportTheirCounts) {
    const fs::path bundle = elsewhere_ / "ajustes.json";
    // The two files are the preferences.json and favorites.json that SetUp writes.
    EXPECT_EQ(Export(bundle), QStringLiteral("Ajustes exportados (2 ficheros)"));
    EXPECT_EQ(asked_.Title, QStringLiteral("Exportar ajustes"));
    EXPECT_EQ(asked_.SuggestedName,
              QStringLiteral("veltranocharts-ajustes-") + QDate::currentDate().toString("yyyyMMdd") + ".json");
    EXPECT_EQ(asked_.DefaultExtension, QStringLiteral("json"));
    EXPECT_EQ(asked_.Filter, QStringLiteral("Ajustes de VeltranoCharts (*.json)"));

    // Deleted so that its return can be explained only by the import, while preferences.json is
    // still there to be written over.
    fs::remove(data_ / "favorites.json");
    EXPECT_EQ(Import(bundle), QStringLiteral("Ajustes importados (2 ficheros). Reinicia la aplicación para aplicarlos"));
    EXPECT_EQ(asked_.Title, QStringLiteral("Importar ajustes"));
    EXPECT_EQ(ReadAll(data_ / "favorites.json"), "[]");
    const std::string log = Log();
    EXPECT_NE(log.find("Ajustes exportados a " + bundle.string() + ": 2 ficheros"), std::string::npos) << log;
    EXPECT_NE(log.find("Ajustes importados de " + bundle.string() + ": 2 ficheros"), std::string::npos) << log;
}

TEST_F(SettingsTransferCommandsTest, FailuresAreToldAndCancelledPickersStaySilent) {
    // Well-formed JSON that is not an export, so the refusal has to come from what the file
    // contains and not from a parsing error.
    WriteAll(elsewhere_ / "otra-cosa.json", R"({"windows": []})");
    EXPECT_EQ(Import(elsewhere_ / "otra-cosa.json"),
              QStringLiteral("No se pudieron importar los ajustes: El fichero no es una exportación de ajustes de "
                             "VeltranoCharts"));
    // The parent folder does not exist, so the write fails. Only the start of the message is
    // compared, since the rest depends on the cause.
    const std::optional<QString> failedExport = Export(elsewhere_ / "no-existe" / "ajustes.json");
    ASSERT_TRUE(failedExport);
    EXPECT_TRUE(failedExport->startsWith(QStringLiteral("No se pudieron exportar los ajustes: "))) << failedExport->toStdString();

    // Taken after both failures and before the cancelled pickers. Equality with the final log
    // proves that cancelling writes nothing, and the searches below show that the text compared
    // was not empty.
    const std::string before = ReadAll(*AppLog::CurrentFile());
    EXPECT_EQ(Export(std::nullopt), std::nullopt);
    EXPECT_EQ(Import(std::nullopt), std::nullopt);
    const std::string log = Log();
    EXPECT_EQ(log, before);
    EXPECT_NE(log.find("No se pudieron importar los ajustes"), std::string::npos);
    EXPECT_NE(log.find("No se pudieron exportar los ajustes"), std::string::npos);
}

// An export into a folder that does not answer (a pipe nobody reads in the place of the bundle's
// temporary file) returns at once and says nothing while its write does not end; once the folder
// answers again, what is said is how the write ended: never "exportados" for a bundle not written.
TEST_F(SettingsTransferCommandsTest, AnExportIntoAFolderThatDoesNotAnswerIsToldOnlyOnceItsWriteEnds) {
    const fs::path bundle = elsewhere_ / "ajustes.json";
    // Has to be the very name the save uses for its temporary file. Opening a pipe for writing
    // blocks until someone opens it for reading, which is what holds the export up.
    const fs::path temporary = bundle.string() + ".tmp";
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    // The Export helper would wait for the reply, so the command is called directly in order to
    // look at the moment before it.
    ChosenFile picker(bundle);
    const auto shown = std::make_shared<std::optional<QString>>(NoAnswer);
    SettingsTransferCommands::ExportAsync(nullptr, data_.Path(), [shown](std::optional<QString> t) { *shown = t; }, picker);
    // Delivers any reply already queued, so that a message sent too early would be seen by the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(*shown, NoAnswer);

    // A reader lets the write through; a pipe takes no flush to disk, so the write fails.
    const int reader = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets a read-only open return at once even if the writer has not reached the pipe
    // yet.
    ASSERT_GE(reader, 0);
    // The reader stays open until the reply is in: writing to a pipe without readers raises
    // SIGPIPE, which by default ends the process.
    EXPECT_TRUE(vc::test::RunUntil([&] { return *shown != NoAnswer; }));
    ::close(reader);
    ASSERT_TRUE(*shown);
    EXPECT_TRUE((*shown)->startsWith(QStringLiteral("No se pudieron exportar los ajustes: No se pudo guardar")))
        << (*shown)->toStdString();
    // The bundle's own name must not appear when the write to the temporary file has failed.
    EXPECT_FALSE(fs::exists(bundle));
}

}  // namespace
