/*
 * Pins down how an argument list becomes a CommandLine: which switch sets the mode, which values
 * it takes, and what counts as an error. A table runs Parse over valid lists and compares the same
 * fields for each row; separate tests cover the backtest and measuring switches, whose values need
 * other fields or checks. A switch that lacks required values is passed over, while a value that
 * is present but malformed keeps the mode and sets Error. The number parsers are also tested
 * directly.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "App/CommandLine.h"

using vc::app::CommandLine;
using vc::app::CommandMode;

namespace {

// One row of the table. Fields that the chosen mode does not use hold an empty string or 0, so a
// row also checks that Parse leaves them alone. The name becomes part of the test's name, so it
// must be unique and made of characters GoogleTest accepts there.
struct Case {
    const char* name;
    std::vector<std::string> args;
    CommandMode mode;
    std::string file;
    std::string host;
    int port;
    int minutes;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string DefaultHost(CommandLine::DefaultGatewayHost);

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, PicksTheFirstApplicableSwitch) {
    const Case& c = GetParam();
    const CommandLine line = CommandLine::Parse(c.args);
    EXPECT_EQ(line.Mode, c.mode);
    EXPECT_EQ(line.File, c.file);
    EXPECT_EQ(line.Host, c.host);
    EXPECT_EQ(line.Port, c.port);
    EXPECT_EQ(line.Minutes, c.minutes);
    EXPECT_FALSE(line.Error);
}

// Precedence does not follow position: --render-png wins over an earlier --ibkr-probe. If it comes
// last, without its file, it no longer counts as a switch, and the probe takes that same text as
// its host, because its values are read by position. Optional values fall back to the default
// host, port 4001 and, for the backfill probe, 15 minutes. Integers may carry spaces and a plus
// sign, so " +7497 " gives 7497.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTable,
    ::testing::Values(
        Case{"NoArguments", {}, CommandMode::Gui, "", "", 0, 0},
        Case{"RenderPng", {"--render-png", "a.png"}, CommandMode::RenderPng, "a.png", "", 0, 0},
        Case{"RenderPngLastIsIgnored", {"--render-png"}, CommandMode::Gui, "", "", 0, 0},
        Case{"MatchIsExactAndCaseSensitive", {"--Render-png", "a.png", "--render-png=b"}, CommandMode::Gui, "", "", 0, 0},
        Case{"ProbeDefaults", {"--ibkr-probe", "r.txt"}, CommandMode::IbkrProbe, "r.txt", DefaultHost, 4001, 0},
        Case{"ProbeHost", {"--ibkr-probe", "r.txt", "10.0.0.7"}, CommandMode::IbkrProbe, "r.txt", "10.0.0.7", 4001, 0},
        Case{"ProbeHostPort", {"--ibkr-probe", "r.txt", "h", " +7497 "}, CommandMode::IbkrProbe, "r.txt", "h", 7497, 0},
        Case{"RenderPngWinsOverProbe", {"--ibkr-probe", "r.txt", "--render-png", "p.png"}, CommandMode::RenderPng,
             "p.png", "", 0, 0},
        Case{"ProbeWhenRenderPngLacksItsFile", {"--ibkr-probe", "r.txt", "--render-png"}, CommandMode::IbkrProbe,
             "r.txt", "--render-png", 4001, 0},
        Case{"FirstOccurrenceCounts", {"--render-png", "one.png", "--render-png", "two.png"}, CommandMode::RenderPng,
             "one.png", "", 0, 0},
        Case{"BackfillDefaults", {"--ibkr-backfill-probe", "b.txt"}, CommandMode::IbkrBackfillProbe, "b.txt",
             DefaultHost, 4001, 15},
        Case{"BackfillMinutes", {"--ibkr-backfill-probe", "b.txt", "30"}, CommandMode::IbkrBackfillProbe, "b.txt",
             DefaultHost, 4001, 30},
        Case{"EngineProbe", {"x", "--ibkr-engine-probe", "e.txt"}, CommandMode::IbkrEngineProbe, "e.txt",
             DefaultHost, 4001, 0},
        Case{"CrtWithTwoValuesIsIgnored", {"--crt-backtest", "ES", "M5"}, CommandMode::Gui, "", "", 0, 0},
        Case{"Measure", {"--measure", "2", "10", "m.txt"}, CommandMode::Measure, "m.txt", "", 0, 0},
        Case{"MeasureWithTwoValuesStartsNormally", {"--measure", "2", "10"}, CommandMode::Gui, "", "", 0, 0},
        Case{"MeasureStart", {"--measure-start", "10", "m.txt"}, CommandMode::MeasureStart, "m.txt", "", 0, 0},
        Case{"MeasureStartWithOneValueStartsNormally", {"--measure-start", "10"}, CommandMode::Gui, "", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The bar count is only parsed, not range-checked, so -12 passes; the extra fourth value is
// ignored.
TEST(CommandLine, CrtBacktestTakesThreeValues) {
    const std::vector<std::string> args{"--crt-backtest", "ES", "M5", " -12 ", "extra"};
    const CommandLine line = CommandLine::Parse(args);
    EXPECT_EQ(line.Mode, CommandMode::CrtBacktest);
    EXPECT_EQ(line.Symbol, "ES");
    EXPECT_EQ(line.TimeframeCode, "M5");
    EXPECT_EQ(line.Bars, -12);
    EXPECT_FALSE(line.Error);
}

TEST(CommandLine, NumberThatIsNotAnIntegerIsAnError) {
    // The bad value is last in each list, which lets args.back() stand for the text the error must
    // quote. 2147483648 is one more than a 32-bit int can hold.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--ibkr-probe", "r", "h", "40x1"},
                                                 std::vector<std::string>{"--ibkr-backfill-probe", "r", ""},
                                                 std::vector<std::string>{"--crt-backtest", "ES", "M5", "2147483648"}}) {
        const CommandLine line = CommandLine::Parse(args);
        // The mode stays set despite the error, so a caller has to look at Error and not at Mode
        // alone.
        EXPECT_NE(line.Mode, CommandMode::Gui) << args[0];
        ASSERT_TRUE(line.Error) << args[0];
        EXPECT_NE(line.Error->find(args.back()), std::string::npos) << *line.Error;
    }
}

TEST(CommandLine, MeasureValues) {
    // Commas before the decimal point are dropped as group separators: 1,200.5e-2 is 1200.5 times
    // 0.01, or 12.005.
    const std::vector<std::string> args{"--measure", " 6 ", "1,200.5e-2", "informe.txt"};
    const CommandLine line = CommandLine::Parse(args);
    EXPECT_EQ(line.Mode, CommandMode::Measure);
    EXPECT_EQ(line.Windows, 6);
    EXPECT_DOUBLE_EQ(line.Seconds, 12.005);
    EXPECT_EQ(line.File, "informe.txt");
    EXPECT_FALSE(line.Error);
    // Zero windows and zero or negative seconds are refused just like text that is not a number.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--measure", "0", "2", "r"},
                                                std::vector<std::string>{"--measure", "2", "-1", "r"},
                                                std::vector<std::string>{"--measure", "2", "0", "r"},
                                                std::vector<std::string>{"--measure", "2", "2..5", "r"},
                                                std::vector<std::string>{"--measure", "dos", "2", "r"}}) {
        const CommandLine wrong = CommandLine::Parse(bad);
        EXPECT_EQ(wrong.Mode, CommandMode::Measure);
        EXPECT_TRUE(wrong.Error) << bad[1] << " " << bad[2];
    }
    // The first value may be a list of symbol:timeframe pairs instead of a count; Windows then
    // equals the number of pairs, and their order is kept.
    const CommandLine charts = CommandLine::Parse(std::vector<std::string>{"--measure", "ES:M5,NQ:M1,GC:M15", "60", "r"});
    EXPECT_FALSE(charts.Error);
    EXPECT_EQ(charts.Windows, 3);
    EXPECT_EQ(charts.Charts, (std::vector<std::pair<std::string, std::string>>{{"ES", "M5"}, {"NQ", "M1"}, {"GC", "M15"}}));
    EXPECT_EQ(CommandLine::Parse(std::vector<std::string>{"--measure", "1", "60", "r", "--measure-rate", "175"}).TradesPerSecond, 175);
    for (const std::string rate : {"0", "-5", "mucho"}) {
        const CommandLine wrong = CommandLine::Parse(std::vector<std::string>{"--measure", "1", "60", "r", "--measure-rate", rate});
        ASSERT_TRUE(wrong.Error) << rate;
        EXPECT_NE(wrong.Error->find("operaciones por segundo"), std::string::npos) << *wrong.Error;
    }
    // Every entry needs text on both sides of the colon, and a trailing comma counts as an empty
    // entry. One bad entry fails the whole list.
    for (const std::string windows : {"ES:M5,NQ", "ES:M5,:M1", "ES:,NQ:M1", "ES:M5,"}) {
        const CommandLine wrong = CommandLine::Parse(std::vector<std::string>{"--measure", windows, "60", "r"});
        ASSERT_TRUE(wrong.Error) << windows;
        EXPECT_NE(wrong.Error->find("símbolo:marco"), std::string::npos) << *wrong.Error;
    }
    for (const std::string seconds : {"0", "-2", "doce"}) {
        const CommandLine wrong = CommandLine::Parse(std::vector<std::string>{"--measure-start", seconds, "r"});
        EXPECT_EQ(wrong.Mode, CommandMode::MeasureStart);
        EXPECT_TRUE(wrong.Error) << seconds;
    }
    EXPECT_EQ(CommandLine::Parse(std::vector<std::string>{"--measure-start", "1.2e1", "r"}).Seconds, 12);
    // ParseNumber itself accepts negative values; the demand for a positive one comes from the
    // switches above.
    EXPECT_EQ(CommandLine::ParseNumber("-3"), -3.0);
    EXPECT_EQ(CommandLine::ParseNumber(".5"), 0.5);
    // A comma after the decimal point is not a group separator, so the text is refused, as is the
    // word NaN.
    EXPECT_FALSE(CommandLine::ParseNumber("1,2.0,0"));
    EXPECT_FALSE(CommandLine::ParseNumber("NaN"));
}

TEST(CommandLine, IntegerForms) {
    EXPECT_EQ(CommandLine::ParseInteger("42"), 42);
    // The lowest int is written as a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(CommandLine::ParseInteger("\t-2147483648 "), -2147483647 - 1);
    EXPECT_EQ(CommandLine::ParseInteger("+0"), 0);
    EXPECT_FALSE(CommandLine::ParseInteger("2147483648"));
    EXPECT_FALSE(CommandLine::ParseInteger("1 2"));
    // At most one sign is allowed, and digits are decimal only, so a hexadecimal prefix fails too.
    EXPECT_FALSE(CommandLine::ParseInteger("+-1"));
    EXPECT_FALSE(CommandLine::ParseInteger("0x10"));
    EXPECT_FALSE(CommandLine::ParseInteger("   "));
}

}  // namespace
