/*
 * Registers a WorkerPoolEndsFirst environment during static initialization, before main runs;
 * GoogleTest owns it.
 */
#include "Support/WorkerPoolEndsFirst.h"

namespace vc::test::worker_pool_at_end {
namespace {

[[maybe_unused]] const ::testing::Environment* const ending =
    ::testing::AddGlobalTestEnvironment(new vc::test::WorkerPoolEndsFirst);

}  // namespace
}  // namespace vc::test::worker_pool_at_end
