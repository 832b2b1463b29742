#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <QDate>

#include "App/Settings/FilePicker.h"
#include "App/Settings/SettingsTransferCommands.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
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
    std::optional<QString> Export(std::optional<fs::path> file) {
        ChosenFile picker(std::move(file));
        std::optional<QString> shown = QStringLiteral("sin respuesta");
        SettingsTransferCommands::ExportAsync(nullptr, data_.Path(), [&](std::optional<QString> t) { shown = t; }, picker);
        asked_ = picker.Asked;
        return shown;
    }
    std::optional<QString> Import(std::optional<fs::path> file) {
        ChosenFile picker(std::move(file));
        std::optional<QString> shown = QStringLiteral("sin respuesta");
        SettingsTransferCommands::ImportAsync(nullptr, data_.Path(), [&](std::optional<QString> t) { shown = t; }, picker);
        asked_ = picker.Asked;
        return shown;
    }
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
    EXPECT_EQ(Export(bundle), QStringLiteral("Ajustes exportados (2 ficheros)"));
    EXPECT_EQ(asked_.Title, QStringLiteral("Exportar ajustes"));
    EXPECT_EQ(asked_.SuggestedName,
              QStringLiteral("veltranocharts-ajustes-") + QDate::currentDate().toString("yyyyMMdd") + ".json");
    EXPECT_EQ(asked_.DefaultExtension, QStringLiteral("json"));
    EXPECT_EQ(asked_.Filter, QStringLiteral("Ajustes de VeltranoCharts (*.json)"));

    fs::remove(data_ / "favorites.json");
    EXPECT_EQ(Import(bundle), QStringLiteral("Ajustes importados (2 ficheros). Reinicia la aplicación para aplicarlos"));
    EXPECT_EQ(asked_.Title, QStringLiteral("Importar ajustes"));
    EXPECT_EQ(ReadAll(data_ / "favorites.json"), "[]");
    const std::string log = Log();
    EXPECT_NE(log.find("Ajustes exportados a " + bundle.string() + ": 2 ficheros"), std::string::npos) << log;
    EXPECT_NE(log.find("Ajustes importados de " + bundle.string() + ": 2 ficheros"), std::string::npos) << log;
}

TEST_F(SettingsTransferCommandsTest, FailuresAreToldAndCancelledPickersStaySilent) {
    WriteAll(elsewhere_ / "otra-cosa.json", R"({"windows": []})");
    EXPECT_EQ(Import(elsewhere_ / "otra-cosa.json"),
              QStringLiteral("No se pudieron importar los ajustes: El fichero no es una exportación de ajustes de "
                             "VeltranoCharts"));
    const std::optional<QString> failedExport = Export(elsewhere_ / "no-existe" / "ajustes.json");
    ASSERT_TRUE(failedExport);
    EXPECT_TRUE(failedExport->startsWith(QStringLiteral("No se pudieron exportar los ajustes: "))) << failedExport->toStdString();

    const std::string before = ReadAll(*AppLog::CurrentFile());
    EXPECT_EQ(Export(std::nullopt), std::nullopt);
    EXPECT_EQ(Import(std::nullopt), std::nullopt);
    const std::string log = Log();
    EXPECT_EQ(log, before);
    EXPECT_NE(log.find("No se pudieron importar los ajustes"), std::string::npos);
    EXPECT_NE(log.find("No se pudieron exportar los ajustes"), std::string::npos);
}

}  // namespace
