#pragma once
// The program's worker pool ends once every test has run, before the test program's statics go: a
// connection the last test let go may still be freeing its TLS state on a worker, and OpenSSL's
// own state must outlive that (else the exit may hang or crash).

#include <gtest/gtest.h>

#include "Core/Common/WorkerPool.h"

namespace vc::test {

class WorkerPoolEndsFirst : public ::testing::Environment {
public:
    void TearDown() override {
        auto& pool = core::common::WorkerPool::Shared();
        pool.stop();
        pool.join();
    }
};

}  // namespace vc::test
