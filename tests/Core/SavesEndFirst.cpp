// The saves the last tests handed to the writer threads end before the test program's statics go:
// a write that ends later tells its outcome (the log, the file notices) into objects already gone.

#include <gtest/gtest.h>

#include "Core/Common/BackgroundSaves.h"

namespace vc::test::saves_end_first {
namespace {

class SavesEndFirst final : public ::testing::Environment {
public:
    void TearDown() override { core::common::BackgroundSaves::FinishAll(); }
};

[[maybe_unused]] const ::testing::Environment* const ending = ::testing::AddGlobalTestEnvironment(new SavesEndFirst);

}  // namespace
}  // namespace vc::test::saves_end_first
