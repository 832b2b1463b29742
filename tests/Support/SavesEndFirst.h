#pragma once
// The saves the last tests handed to the writer threads end, and those threads with them, before the
// test program's statics go: a write that ends later tells its outcome (the log, the file notices)
// into objects already gone, and a writer thread still running at the end is a thread whose own
// storage the leak check may not see.

#include <gtest/gtest.h>

#include "Core/Common/BackgroundSaves.h"

namespace vc::test {

class SavesEndFirst final : public ::testing::Environment {
public:
    void TearDown() override { core::common::BackgroundSaves::EndAll(); }
};

}  // namespace vc::test
