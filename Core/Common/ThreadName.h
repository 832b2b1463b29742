#pragma once
// Names of the program's threads, as the log shows them.

#include <string>
#include <string_view>

namespace vc::core::common {

// Names the calling thread (also for debuggers, cut to the 15 bytes the system keeps).
void SetCurrentThreadName(std::string_view name);

// The name given with SetCurrentThreadName, or "hilo-" followed by the thread's number: threads
// are numbered 1, 2, 3 … in the order they first ask (the main thread is 1).
std::string CurrentThreadName();

// The calling thread's number in that order.
int CurrentThreadNumber();

}  // namespace vc::core::common
