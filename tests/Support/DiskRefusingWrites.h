#pragma once
// A disk that takes no more bytes, for this process, as a full disk or a read-only folder does: the
// file-size limit of the process drops to 0, so that every write to any file fails (EFBIG, with
// SIGXFSZ ignored), for the superuser as well; Lift, or the end of the scope, restores both. Any
// thread may lift it. Only for a test that owns its process (ctest runs each test alone).

#include <signal.h>
#include <sys/resource.h>

#include <mutex>
#include <stdexcept>

namespace vc::test {

class DiskRefusingWrites {
public:
    DiskRefusingWrites() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGXFSZ, &ignore, &oldAction_) != 0 || ::getrlimit(RLIMIT_FSIZE, &oldLimit_) != 0)
            throw std::runtime_error("no se pudo preparar el límite de tamaño de fichero");
        rlimit none = oldLimit_;
        none.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) throw std::runtime_error("no se pudo limitar el tamaño de fichero");
    }
    ~DiskRefusingWrites() { Lift(); }
    DiskRefusingWrites(const DiskRefusingWrites&) = delete;
    DiskRefusingWrites& operator=(const DiskRefusingWrites&) = delete;

    // Writes succeed again.
    void Lift() {
        std::lock_guard lock(mutex_);
        if (lifted_) return;
        lifted_ = true;
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }

private:
    std::mutex mutex_;
    bool lifted_ = false;
    rlimit oldLimit_ = {};
    struct sigaction oldAction_ = {};
};

}  // namespace vc::test
