/*
 * Gives each thread a number and an optional name, kept in thread-local storage, so only the
 * shared counter has to be atomic.
 */
#include "Core/Common/ThreadName.h"

#include <pthread.h>

#include <atomic>

namespace vc::core::common {

namespace {

std::atomic<int> nextNumber{1};

struct ThreadIdentity {
    int number = 0;
    std::string name;
};

ThreadIdentity& Identity() {
    thread_local ThreadIdentity identity;
    // Zero means not numbered yet; the counter starts at 1.
    if (identity.number == 0) identity.number = nextNumber.fetch_add(1);
    return identity;
}

// The main thread runs static initialisation, so it takes number 1.
const int mainThreadNumber = CurrentThreadNumber();

}  // namespace

void SetCurrentThreadName(std::string_view name) {
    Identity().name = std::string(name);
    // Linux allows 16 bytes with the terminator, and pthread_setname_np refuses a longer name
    // instead of cutting it.
    std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string CurrentThreadName() {
    const ThreadIdentity& id = Identity();
    return id.name.empty() ? "hilo-" + std::to_string(id.number) : id.name;
}

int CurrentThreadNumber() { return Identity().number; }

}  // namespace vc::core::common
