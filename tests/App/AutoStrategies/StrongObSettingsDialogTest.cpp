/*
 * Works the strategy settings dialog as a user would: open it, fill boxes or import a preset,
 * press a button, then look at what came back. The fixture supplies the dialog's surroundings,
 * namely a picker that answers at once, an apply function that records detection parameters and
 * may refuse them, and a completion function that stores the result. These all run inside the
 * click, so the tests read the outcome on the next line without an event loop. The last test
 * checks the limits on detection parameters without opening a dialog.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "App/AutoStrategies/ScheduleEditor.h"
#include "App/AutoStrategies/StrongObSettingsDialog.h"
#include "App/Replay/NumberField.h"
#include "App/Settings/FilePicker.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

using vc::app::autostrategies::StrongObSettingsDialog;
using vc::app::replay::NumberField;
using vc::app::settings::FilePicker;
using vc::app::settings::FileRequest;
using vc::core::autostrategies::AutoStrategySettings;
using vc::core::autostrategies::StrategyPreset;
using vc::core::indicators::StrongObSettings;

namespace strong_ob_settings_dialog_test {

namespace fs = std::filesystem;

// Answers inside the call instead of opening a window. An empty File plays the user who cancels,
// and Asked keeps the latest open request so its title can be checked.
class PresetPicker final : public FilePicker {
public:
    std::optional<fs::path> File;
    FileRequest Asked;
    void ChooseSaveFile(QWidget*, const FileRequest&, Chosen chosen) override { chosen(std::nullopt); }
    void ChooseOpenFile(QWidget*, const FileRequest& request, Chosen chosen) override {
        Asked = request;
        chosen(File);
    }
};

// Everything but the strategy key keeps its default, so a test spells out only the settings it
// depends on.
AutoStrategySettings Kind(std::string_view key) {
    AutoStrategySettings s;
    s.Strategy = std::string(key);
    return s;
}

std::string Shown(const QLabel* line) { return line->isHidden() ? std::string() : line->text().toStdString(); }

// The dialog gets pointers to owner_ and picker_, and its callbacks capture the fixture, so no
// dialog may be used after the test body. GoogleTest builds a new fixture for each test, but
// inside one test the state carries over from dialog to dialog.
class StrongObSettingsDialogTest : public ::testing::Test {
protected:
    // A dialog over the owner whose apply function answers `applyAnswer` and counts its calls.
    StrongObSettingsDialog* Open(const AutoStrategySettings& settings, bool adding,
                                 std::optional<std::string> applyAnswer = std::nullopt) {
        // The previous result is cleared but applied_ is not, so a test that counts applications
        // over several dialogs must empty it itself.
        answer_ = std::nullopt;
        done_ = false;
        return StrongObSettingsDialog::ShowAsync(
            &owner_, settings, adding,
            [this, applyAnswer](const StrongObSettings& ob) {
                // Recorded before answering, so a refused attempt counts too. An empty answer
                // means the parameters were taken; a text is the reason they were not.
                applied_.push_back(ob);
                return applyAnswer;
            },
            [this](std::optional<AutoStrategySettings> result) {
                // Cancelling and still being open both leave answer_ empty; only done_ tells them
                // apart.
                done_ = true;
                answer_ = result;
            },
            &picker_);
    }
    fs::path WritePreset(const StrategyPreset& preset, const std::string& name) {
        const fs::path file = folder_ / name;
        vc::test::WriteAll(file, preset.ToJson());
        return file;
    }

    QWidget owner_;
    PresetPicker picker_;
    vc::test::TempFolder folder_;
    std::vector<StrongObSettings> applied_;
    bool done_ = false;
    std::optional<AutoStrategySettings> answer_;
};

// The two kinds share one dialog. Fields of the other kind exist but stay hidden, while the import
// button is not created at all for ranges, hence the null check instead of a visibility check.
TEST_F(StrongObSettingsDialogTest, EachKindShowsItsOwnFields) {
    vc::test::ThemedApplication theme;
    const struct {
        const char* Key;
        bool Adding;
        const char* Title;
        const char* Accept;
        bool Import, RiskReward, Touches;
        const char* Picture;
    } cases[] = {
        {"strongob", true, "Añadir estrategia · Strong OB", "Añadir", true, true, false, "strategy_settings_strongob.png"},
        {"rangos", false, "Ajustes · Rangos y rupturas", "Aceptar", false, false, true, "strategy_settings_rangos.png"},
    };
    for (const auto& k : cases) {
        StrongObSettingsDialog* dialog = Open(Kind(k.Key), k.Adding);
        EXPECT_EQ(dialog->windowTitle().toStdString(), k.Title);
        EXPECT_EQ(dialog->AcceptButton()->text().toStdString(), k.Accept);
        EXPECT_EQ(dialog->ImportButton() != nullptr, k.Import) << k.Key;
        // isVisibleTo asks whether the field would appear once the dialog does, so the result does
        // not depend on the window being on screen.
        EXPECT_EQ(dialog->RiskReward()->isVisibleTo(dialog), k.RiskReward) << k.Key;
        EXPECT_EQ(dialog->MinTouches()->isVisibleTo(dialog), k.Touches) << k.Key;
        EXPECT_EQ(dialog->FalseBreakouts()->isVisibleTo(dialog), k.Touches) << k.Key;
        EXPECT_EQ(dialog->width(), StrongObSettingsDialog::Width);
        vc::test::KeepPicture(dialog->grab().toImage(), k.Picture);
        dialog->CancelButton()->click();
        EXPECT_TRUE(done_);
        EXPECT_FALSE(answer_) << "cancelling returns nothing";
    }
}

// An emptied box reads as its field's fixed default, not as the value the dialog opened with:
// Contracts goes from 4 to 1, not back to 4. This also covers the minimum touches, which a Strong
// OB dialog hides but still reads.
TEST_F(StrongObSettingsDialogTest, EmptiedBoxesReadTheirDefaults) {
    AutoStrategySettings start = Kind("strongob");
    start.Contracts = 4;
    start.RiskReward = 2.5;
    start.MaxIdleCandles = 40;
    start.MaxLiveOrders = 9;
    start.MaxNewOrdersPerCandle = 5;
    start.MarginPerContract = 2500;
    start.DailyLossLimit = 300;
    start.Ranges->MinTouches = 5;
    start.Ranges->TradeRange = true;
    start.Sessions = "9:00-14:00";
    StrongObSettingsDialog* dialog = Open(start, false);
    EXPECT_EQ(dialog->Read(), start) << "an untouched dialog reads back what it was given";
    for (NumberField* box : {dialog->Contracts(), dialog->RiskReward(), dialog->MaxIdleCandles(),
                             dialog->MaxLiveOrders(), dialog->MaxNewOrdersPerCandle(), dialog->MarginPerContract(),
                             dialog->DailyLossLimit(), dialog->MinTouches()})
        box->clear();
    dialog->AcceptButton()->click();
    ASSERT_TRUE(done_);
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->Contracts, 1);
    EXPECT_EQ(answer_->RiskReward, 1);
    EXPECT_EQ(answer_->MaxIdleCandles, 20);
    EXPECT_EQ(answer_->MaxLiveOrders, 6);
    EXPECT_EQ(answer_->MaxNewOrdersPerCandle, 2);
    EXPECT_EQ(answer_->MarginPerContract, 0);
    EXPECT_EQ(answer_->DailyLossLimit, 0);
    EXPECT_EQ(answer_->Ranges->MinTouches, 3);
    EXPECT_TRUE(answer_->Ranges->TradeRange) << "a hidden switch reads back unchanged";
    EXPECT_EQ(answer_->Sessions, "9:00-14:00");
    EXPECT_TRUE(applied_.empty());
}

TEST_F(StrongObSettingsDialogTest, AnInvalidScheduleKeepsTheDialogOpen) {
    StrongObSettingsDialog* dialog = Open(Kind("rangos"), true);
    // Minutes since midnight: 600 to 540 is 10:00-9:00, which ends before it starts. The later 480
    // to 840 is a valid 8:00-14:00.
    dialog->Schedule()->Preset(600, 540);
    dialog->AcceptButton()->click();
    EXPECT_FALSE(done_);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Shown(dialog->ScheduleError()),
              "Horario no válido: añade al menos un tramo y revisa que ninguno termine antes de empezar ni se solape "
              "con otro.");
    dialog->Schedule()->Preset(480, 840);
    dialog->FalseBreakouts()->setChecked(false);
    dialog->AcceptButton()->click();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->Sessions, "8:00-14:00");
    EXPECT_FALSE(answer_->Ranges->TradeFalseBreakouts);
}

// A file of the wrong kind, broken or missing gets one message, and a Strong OB preset with bad
// detection parameters gets another. Choosing nothing shows no message. Each time the boxes keep
// their values and the dialog can still be accepted.
TEST_F(StrongObSettingsDialogTest, RefusedImportsChangeNothing) {
    StrategyPreset ranges;
    ranges.Strategy = "rangos";
    StrategyPreset wideWick;
    wideWick.Ob->MaxWickPercent = 140;
    StrategyPreset shortColour;
    // Seven characters, while the detection colours need nine: a # and eight hex digits.
    shortColour.Ob->BorderColor = "#ffd700";
    StrategyPreset noSettings;
    noSettings.Settings.reset();
    const std::string foreign = "Ese fichero no es una configuración de estrategia Strong OB exportada desde el Replay.";
    const std::string badOb = "Ese fichero trae parámetros de detección del Strong OB fuera de rango o con colores no "
                              "válidos: no se ha importado.";
    const struct {
        const char* Name;
        std::optional<fs::path> File;
        std::string Line;
    } cases[] = {
        {"a ranges preset", WritePreset(ranges, "rangos.json"), foreign},
        {"not JSON", [&] { vc::test::WriteAll(folder_ / "x.json", "{ roto"); return folder_ / "x.json"; }(), foreign},
        {"missing file", folder_ / "no-existe.json", foreign},
        {"wick above 100 %", WritePreset(wideWick, "wick.json"), badOb},
        {"colour without alpha", WritePreset(shortColour, "colour.json"), badOb},
        {"nothing chosen", std::nullopt, ""},
    };
    AutoStrategySettings start = Kind("strongob");
    // If a refused file were partly loaded, the 7 contracts would be the first thing to change in
    // Read().
    start.Contracts = 7;
    for (const auto& k : cases) {
        StrongObSettingsDialog* dialog = Open(start, false);
        picker_.File = k.File;
        dialog->ImportButton()->click();
        EXPECT_EQ(Shown(dialog->ImportLine()), k.Line) << k.Name;
        if (!k.Line.empty())
            EXPECT_TRUE(dialog->ImportLine()->styleSheet().contains(QStringLiteral("#f85149"))) << k.Name;
        EXPECT_EQ(picker_.Asked.Title, QStringLiteral("Importar configuración del Replay"));
        EXPECT_EQ(dialog->Read(), start) << k.Name;
        dialog->AcceptButton()->click();
        EXPECT_TRUE(done_) << k.Name;
        EXPECT_TRUE(applied_.empty()) << k.Name;
    }
}

// The first acceptance tries the detection parameters, gets the warning back and stays open. The
// second saves the strategy settings without trying again, although the apply function would still
// refuse, so a chart without the indicator cannot block the user for good. The timeframe is shown
// in minutes, 300 / 60 = 5, and an empty instrument drops out of the sentence.
TEST_F(StrongObSettingsDialogTest, AnImportWithoutTheIndicatorWarnsOnceThenSavesTheSettings) {
    vc::test::ThemedApplication theme;
    StrategyPreset preset;
    preset.TimeframeSeconds = 300;
    preset.Instrument = "";
    preset.Settings->Contracts = 3;
    preset.Settings->RiskReward = 2;
    preset.Settings->Sessions = "15:30-21:00";
    preset.Ob->MinObSizeTicks = 8;
    picker_.File = WritePreset(preset, "strongob-MES-5m.json");
    const std::string warning = "Este gráfico no tiene el indicador Strong OB Detector.";
    StrongObSettingsDialog* dialog = Open(Kind("strongob"), true, warning);
    dialog->ImportButton()->click();
    EXPECT_EQ(Shown(dialog->ImportLine()),
              "Importada (probada en velas de 5 min). Al aceptar se aplican también los parámetros de detección del "
              "Strong OB al indicador de este gráfico: usa la misma temporalidad.");
    // The import fills the boxes at once; only the detection parameters wait for acceptance.
    EXPECT_EQ(dialog->Contracts()->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->Schedule()->Text(), "15:30-21:00");
    dialog->AcceptButton()->click();
    EXPECT_FALSE(done_);
    EXPECT_EQ(Shown(dialog->ImportLine()),
              warning + " Pulsa Aceptar otra vez para guardar solo los ajustes de la estrategia.");
    EXPECT_TRUE(dialog->ImportLine()->styleSheet().contains(QStringLiteral("#d29922")));
    vc::test::KeepPicture(dialog->grab().toImage(), "strategy_settings_import_warning.png");
    dialog->AcceptButton()->click();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->Contracts, 3);
    EXPECT_EQ(answer_->RiskReward, 2);
    EXPECT_EQ(answer_->Sessions, "15:30-21:00");
    ASSERT_EQ(applied_.size(), 1u) << "the detection parameters are tried once per import";
    EXPECT_EQ(applied_[0].MinObSizeTicks, 8);
}

// A preset without detection parameters imports normally and never reaches the apply function.
// When they are present and accepted, one click closes the dialog. The text in brackets appears
// only if the preset names its timeframe.
TEST_F(StrongObSettingsDialogTest, AcceptedImportAppliesItsDetectionParametersOnlyWhenItHasThem) {
    StrategyPreset withOb;
    withOb.Instrument = "MES";
    withOb.TimeframeSeconds = 60;
    withOb.Ob->MaxPullbackPercent = 12;
    StrategyPreset withoutOb;
    withoutOb.Ob.reset();
    const struct {
        const char* Name;
        StrategyPreset Preset;
        const char* LineStart;
        std::size_t Applied;
    } cases[] = {
        {"with detection parameters", withOb, "Importada (probada en velas de 1 min de MES). Al aceptar", 1},
        {"without them", withoutOb, "Importada. Al aceptar", 0},
    };
    for (const auto& k : cases) {
        // Open leaves this list alone, so the first case's entry would otherwise be counted in the
        // second.
        applied_.clear();
        picker_.File = WritePreset(k.Preset, "preset.json");
        StrongObSettingsDialog* dialog = Open(Kind("strongob"), false);
        dialog->ImportButton()->click();
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(Shown(dialog->ImportLine()).rfind(k.LineStart, 0), 0u) << k.Name << ": " << Shown(dialog->ImportLine());
        EXPECT_TRUE(dialog->ImportLine()->styleSheet().contains(QStringLiteral("#3fb950")));
        dialog->AcceptButton()->click();
        EXPECT_TRUE(answer_) << k.Name << ": closed at the first acceptance";
        ASSERT_EQ(applied_.size(), k.Applied) << k.Name;
        if (k.Applied) {
            EXPECT_EQ(applied_[0].MaxPullbackPercent, 12);
        }
    }
}

// Limits are inclusive: a wick of 0, a pullback of 100, a body of 5 and a size of 200 ticks all
// pass, while size 0 does not. NaN needs its own case because every ordered comparison with it is
// false, so a check that only looks for values below or above the limits would let it through.
TEST(StrongObSettingsDialogBoundsTest, DetectionParametersWithinTheBacktestFields) {
    // Changes a default set in one place, so a rejected case can fail only for the reason in its
    // name.
    const auto with = [](auto change) {
        StrongObSettings ob;
        change(ob);
        return ob;
    };
    const struct {
        const char* Name;
        StrongObSettings Ob;
        bool Accepted;
    } cases[] = {
        {"defaults", StrongObSettings{}, true},
        {"edges", with([](StrongObSettings& o) { o.MaxWickPercent = 0; o.MaxPullbackPercent = 100; o.MinBodyAtr = 5; o.MinObSizeTicks = 200; }), true},
        {"pullback below 0", with([](StrongObSettings& o) { o.MaxPullbackPercent = -1; }), false},
        {"body NaN", with([](StrongObSettings& o) { o.MinBodyAtr = std::nan(""); }), false},
        {"size 0", with([](StrongObSettings& o) { o.MinObSizeTicks = 0; }), false},
        {"no bullish colour", with([](StrongObSettings& o) { o.BullishColor.reset(); }), false},
        {"named colour", with([](StrongObSettings& o) { o.BearishColor = "red"; }), false},
        {"nine chars not hex", with([](StrongObSettings& o) { o.BearishColor = "#zz112233"; }), false},
    };
    for (const auto& k : cases) EXPECT_EQ(StrongObSettingsDialog::AcceptsOb(k.Ob), k.Accepted) << k.Name;
}

}  // namespace strong_ob_settings_dialog_test
