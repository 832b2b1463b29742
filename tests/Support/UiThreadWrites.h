#pragma once
// In the application's tests a file written on the UI thread fails the test that writes it: a
// folder that does not answer (a hung network or USB home) would hold the window there, so every
// write of the program goes to a writer thread. A test's own set-up may write there inside a
// FixtureWrites scope.

#include <filesystem>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "Core/Common/AtomicFile.h"

namespace vc::test {

class FixtureWrites {
public:
    FixtureWrites() { ++Depth(); }
    ~FixtureWrites() { --Depth(); }
    FixtureWrites(const FixtureWrites&) = delete;
    FixtureWrites& operator=(const FixtureWrites&) = delete;

    static bool Open() { return Depth() > 0; }

private:
    static int& Depth() {
        thread_local int depth = 0;
        return depth;
    }
};

inline void FailAWriteOnTheUiThread(const std::filesystem::path& target) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || FixtureWrites::Open()) return;
    ADD_FAILURE() << "\"" << target.string() << "\" is written on the UI thread";
}

inline void FailWritesOnTheUiThread() { core::common::AtomicFile::SetWriteCheck(&FailAWriteOnTheUiThread); }

}  // namespace vc::test
