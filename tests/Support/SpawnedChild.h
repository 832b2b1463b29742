#pragma once
// A test's child program, its standard output read through a pipe; killed with SIGKILL, reaped and
// its pipe closed when the test has not done so itself.

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vc::test {

class SpawnedChild {
public:
    // Starts the program with the arguments; Started() tells whether it could.
    explicit SpawnedChild(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& a : arguments_) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~SpawnedChild() {
        if (pid_ != 0) Kill();
        if (output_) std::fclose(output_);
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    bool Started() const noexcept { return pid_ != 0 && output_; }

    // The next line of its output without the line end; false at its end.
    bool ReadLine(std::string& line) {
        char buffer[256];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return false;
        line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return true;
    }

    // Kills it with SIGKILL and waits for it; the wait status.
    int Kill() {
        int status = 0;
        if (pid_ == 0) return status;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    std::vector<std::string> arguments_;
    pid_t pid_ = 0;
    FILE* output_ = nullptr;
};

}  // namespace vc::test
