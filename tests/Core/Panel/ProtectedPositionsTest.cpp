// The record of the positions a stop of the program protected: kept across a restart in its file,
// forgotten when asked, and a file that cannot be read set aside (the record starts empty).

#include <gtest/gtest.h>

#include <fstream>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Panel/ProtectedPositions.h"
#include "Support/TempFolder.h"

namespace protected_positions_test {

using vc::core::brokers::Side;
using vc::core::panel::ProtectedPositions;

TEST(ProtectedPositionsTest, ARestartReadsWhatWasRecordedAndForgottenStaysForgotten) {
    vc::test::TempFolder folder;
    const auto file = folder.Path() / std::string(ProtectedPositions::FileName);
    const ProtectedPositions::Key es{"IBKR", "DU111111", "ESZ6"};
    const ProtectedPositions::Key nq{"Rithmic", "ACC-1", "NQZ5"};
    {
        ProtectedPositions record(file);
        record.Protect(es, Side::Buy);
        record.Protect(nq, Side::Buy);
        record.Protect(nq, Side::Sell);
    }
    ProtectedPositions again(file);
    EXPECT_EQ(again.Find(es), Side::Buy);
    EXPECT_EQ(again.Find(nq), Side::Sell);
    EXPECT_EQ(again.Find({"IBKR", "DU222222", "ESZ6"}), std::nullopt);
    again.Forget(es);
    EXPECT_EQ(ProtectedPositions(file).Find(es), std::nullopt);  // read while its save may still be on its way
    EXPECT_EQ(ProtectedPositions(file).Find(nq), Side::Sell);
}

TEST(ProtectedPositionsTest, AFileThatCannotBeReadIsSetAsideAndNothingIsRecorded) {
    vc::test::TempFolder folder;
    const auto file = folder.Path() / std::string(ProtectedPositions::FileName);
    std::ofstream(file) << "{\"positions\": [";
    ProtectedPositions record(file);
    EXPECT_EQ(record.Find({"IBKR", "DU111111", "ESZ6"}), std::nullopt);
    bool asideKept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        asideKept = asideKept || entry.path().filename().string().starts_with("protected_positions.json.corrupt-");
    EXPECT_TRUE(asideKept);
}

}  // namespace protected_positions_test
