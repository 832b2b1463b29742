/*
 * Registers a global GoogleTest environment during static initialization; GoogleTest owns and
 * deletes it.
 */
#include "Support/SavesEndFirst.h"

namespace vc::test::saves_end_first {
namespace {

[[maybe_unused]] const ::testing::Environment* const ending = ::testing::AddGlobalTestEnvironment(new SavesEndFirst);

}  // namespace
}  // namespace vc::test::saves_end_first
