// The keyring protector against a real Secret Service: a private D-Bus session bus and a
// throw-away, unlocked gnome-keyring in a temporary home, started by the test and ended by it.
// Each use of the keyring runs in a child process of its own, because the D-Bus client library
// keeps one session-bus connection per process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Connections/CryptographicError.h"
#include "Core/Connections/DpapiPasswordProtector.h"
#include "Core/Connections/FormatError.h"
#include "Core/Connections/KeyringPasswordProtector.h"
#include "Core/Connections/UnavailablePasswordProtector.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

extern char** environ;

using namespace vc::core::connections;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// FilesHolding searches for these exact bytes, so the text must be one that would not turn up in
// the data folder by chance.
constexpr const char* Password = "Contraseña-Rithmic-7f3a";

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    // Without a PATH the search falls back to the two usual system folders.
    std::string list = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        // The last entry has no colon after it, so npos is cut down to the length. For
        // "/usr/bin:/bin" the entries are 0 to 8 and 9 to 13; start then becomes 14 and the loop
        // ends.
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (::access((fs::path(list.substr(start, end - start)) / program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Reads what a descriptor gives until end of file or the deadline; false on time-out.
bool ReadUntilClosed(int fd, std::string& out, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool(const std::string&)>& enough = {}) {
    char buf[4096];
    for (;;) {
        // The time left is worked out again in each round, so many small reads cannot stretch the
        // total wait beyond the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll is not a time-out; the loop tries again with the time that
        // remains.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means that every writer has closed its end. A read error ends the wait in the same
        // way, with whatever was collected so far.
        if (n <= 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        // The test sees all the text so far, not just the last piece. It lets a caller stop early
        // when the program keeps its output open, as a running daemon does.
        if (enough && enough(out)) return true;
    }
}

// A program started with its standard input and output on pipes; ended (SIGTERM, then SIGKILL)
// and reaped when destroyed.
class Daemon {
public:
    // The strings are taken by value because posix_spawn wants writable char pointers, and those
    // must stay valid until the call returns.
    Daemon(std::vector<std::string> args, std::vector<std::string> env) {
        int in[2], out[2];
        // Without pipes nothing is started: pid_ stays -1 and Started() returns false.
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The program must not keep the writing end of its own input, or it would never see end of
        // file after Send closes ours.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The program is looked up in this process's PATH, the one OnPath searched; env is what
        // the program itself receives. pid_ has no reliable value after a failure, so it is set
        // back to -1.
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Daemon() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        // This guard matters: kill with -1 would signal every process this user is allowed to
        // signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Allows 200 waits of 10 ms, about two seconds, to end in an orderly way. waitpid with
        // WNOHANG returns 0 while the program still runs, and reaps it once it has ended.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }
    // Can be used once per program, because closing the pipe is what tells the reader that the
    // text is complete.
    void Send(const std::string& text) {
        (void)!::write(input_, text.data(), text.size());
        ::close(input_);
        // Keeps the destructor from closing the same descriptor number again, which might belong
        // to something else by then.
        input_ = -1;
    }
    // The first line the program writes, within the deadline.
    std::string FirstLine(std::chrono::seconds within) {
        std::string text;
        // The result is not checked: on a time-out the text received so far is returned, or ""
        // when nothing came, and the caller tests for that.
        ReadUntilClosed(output_, text, std::chrono::steady_clock::now() + within,
                        [](const std::string& t) { return t.find('\n') != std::string::npos; });
        return text.substr(0, text.find('\n'));
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Runs body in a forked child with the given environment changes; returns its report ("" when
// all went well), or a failure text when it crashed or did not finish within the deadline.
std::string InChild(const std::vector<std::pair<std::string, std::string>>& env, const std::function<std::string()>& body) {
    // body must report through its return value. It runs in a copy of this process, so a failed
    // EXPECT or a changed captured variable would be lost when the child ends.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // An empty value removes the variable instead of setting it to an empty text.
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::string report;
        // An exception must not leave this block, or the child would unwind into the test runner
        // it was copied from.
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        // Success is sent as a word of its own, so that an empty pipe can mean a child that died
        // before reporting.
        if (report.empty()) report = "ok";
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);  // no exit handlers: the D-Bus library's globals stay as they are
    }
    ::close(pipeFds[1]);
    std::string report;
    // The pipe is read before the child is waited for: a report larger than the pipe's buffer
    // would otherwise leave the child blocked in write and the parent in waitpid.
    const bool finished = ReadUntilClosed(pipeFds[0], report, std::chrono::steady_clock::now() + 60s);
    ::close(pipeFds[0]);
    // Without this the waitpid below would hang along with the stuck child.
    if (!finished) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!finished) return "the child did not finish within 60 s";
    if (report.empty()) return "the child ended without a report (status " + std::to_string(status) + ")";
    return report == "ok" ? "" : report;
}

// Every file under the folder whose bytes hold the text.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& text) {
    std::vector<std::string> found;
    // The search goes into subfolders, so it covers the logs as well as the connections file and
    // its copies. The folder must exist, or the iterator throws.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && vc::test::ReadAll(e.path()).find(text) != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

Connection RithmicProfile() {
    Connection c;
    c.Name = "Rithmic real";
    c.Kind = ConnectionKind::Rithmic;
    c.RithmicGatewayName = "Chicago Area";
    c.RithmicUrl = "wss://rprotocol.example:443";
    c.RithmicSystem = "Rithmic 01";
    c.RithmicUser = "trader";
    c.Password = Password;
    return c;
}

TEST(KeyringPasswordProtectorTest, SealsAndOpensWithItsKeyOnly) {
    KeyringPasswordProtector::Key key{};
    key.fill(7);
    KeyringPasswordProtector protector(key);
    // The same text is sealed twice under one key to show that equal passwords do not give equal
    // stored texts.
    const std::string a = protector.Protect(Password);
    const std::string b = protector.Protect(Password);
    EXPECT_EQ(a.rfind(KeyringPasswordProtector::Prefix, 0), 0u);
    EXPECT_NE(a, b);  // a fresh nonce each time
    EXPECT_EQ(a.find(Password), std::string::npos);
    EXPECT_EQ(protector.Unprotect(a), Password);
    // An empty password is a valid text to seal and comes back empty.
    EXPECT_EQ(protector.Unprotect(protector.Protect("")), "");

    KeyringPasswordProtector::Key other{};
    other.fill(8);
    // A wrong key is detected and reported, instead of producing a wrong password.
    EXPECT_THROW(KeyringPasswordProtector(other).Unprotect(a), CryptographicError);
    std::string tampered = a;
    // A character in the middle carries six bits of the sealed bytes (those next to the padding may not).
    const std::size_t at = (KeyringPasswordProtector::Prefix.size() + tampered.size()) / 2;
    // The letter always changes, and to one that is still valid base64. The text therefore passes
    // the format check and fails on its contents, which is the other kind of error.
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    EXPECT_THROW(protector.Unprotect(tampered), CryptographicError);
    // None of these gets as far as decryption: no text, no prefix, nothing after the prefix,
    // characters outside base64, and too few bytes to hold a nonce and a tag.
    for (const char* bad : {"", "AQID", "keyring-aes256gcm:", "keyring-aes256gcm:@@@@", "keyring-aes256gcm:AQID"})
        EXPECT_THROW(protector.Unprotect(bad), vc::core::connections::FormatError) << bad;
}

class KeyringTest : public ::testing::Test {
protected:
    // Order matters: the bus must be running and its address known before the keyring starts,
    // since the keyring receives that address in its environment. A skip or a failed ASSERT here
    // keeps the test body from running.
    void SetUp() override {
        if (!OnPath("dbus-daemon") || !OnPath("gnome-keyring-daemon"))
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
        fs::create_directories(home_ / "run");
        // A runtime folder is expected to be open to its owner alone.
        fs::permissions(home_ / "run", fs::perms::owner_all);
        fs::create_directories(home_ / "data");
        // A session bus that activates nothing: only the keyring started below answers.
        vc::test::WriteAll(home_ / "bus.conf",
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                           "<listen>unix:dir=" + (home_ / "run").string() + "</listen><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n");
        // With --nofork the process held by Daemon is the bus itself, so the destructor ends the
        // right one. --print-address=1 writes the address to standard output, where FirstLine
        // reads it.
        bus_ = std::make_unique<Daemon>(std::vector<std::string>{"dbus-daemon", "--config-file=" + (home_ / "bus.conf").string(),
                                                                 "--nofork", "--print-address=1"},
                                        BaseEnvironment());
        ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not start";
        address_ = bus_->FirstLine(10s);
        ASSERT_FALSE(address_.empty()) << "the private session bus gave no address within 10 s";

        std::vector<std::string> env = BaseEnvironment();
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
        // --foreground keeps the daemon as our direct child, and --unlock makes it read the
        // keyring's password from standard input.
        keyring_ = std::make_unique<Daemon>(
            std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env);
        ASSERT_TRUE(keyring_->Started()) << "gnome-keyring-daemon did not start";
        // Sending also closes the input, so the daemon knows that the password is complete.
        keyring_->Send("contraseña-de-prueba");
    }

    // This is the daemons' whole environment, not an addition to ours, so no variable of the
    // user's real session reaches them.
    std::vector<std::string> BaseEnvironment() const {
        return {"HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                "XDG_DATA_HOME=" + (home_ / "data").string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                "PATH=/usr/bin:/bin"};
    }
    // Changes applied on top of the inherited environment. The empty DISPLAY is removed by
    // InChild, and the address points the child to the private bus instead of the user's own.
    std::vector<std::pair<std::string, std::string>> ChildEnvironment() const {
        return {{"HOME", home_.string()},
                {"XDG_RUNTIME_DIR", (home_ / "run").string()},
                {"XDG_DATA_HOME", (home_ / "data").string()},
                {"DISPLAY", ""},
                {"DBUS_SESSION_BUS_ADDRESS", address_}};
    }

    // The protector once the keyring answers (it registers on the bus shortly after it starts).
    static std::shared_ptr<KeyringPasswordProtector> OpenWhenReady() {
        const auto until = std::chrono::steady_clock::now() + 15s;
        for (;;) {
            try {
                return KeyringPasswordProtector::Open();
            } catch (...) {
                // The deadline is checked after a failed attempt, so there is at least one try,
                // and the error thrown at the end is the last one from Open.
                if (std::chrono::steady_clock::now() > until) throw;
                std::this_thread::sleep_for(50ms);
            }
        }
    }

    // The order of these members matters. The paths are built from temp_, and destruction runs
    // backwards: the keyring ends first, then the bus, and the folder they use goes last.
    vc::test::TempFolder temp_;
    fs::path home_ = temp_.Path();
    fs::path data_ = temp_.Path() / "VeltranoCharts";
    std::unique_ptr<Daemon> bus_;
    std::unique_ptr<Daemon> keyring_;
    std::string address_;
};

TEST_F(KeyringTest, ASavedPasswordComesBackInTheNextRunAndIsNowhereInClear) {
    const fs::path file = data_ / "connections.json";
    const std::string saved = InChild(ChildEnvironment(), [&]() -> std::string {
        // The log goes inside the data folder so that the search for the clear password covers it
        // too.
        vc::core::common::AppLog::Configure(data_ / "logs");
        auto protector = OpenWhenReady();
        ConnectionStore store(file, protector);
        store.Add(RithmicProfile());
        // The log is closed by hand because the child leaves through _exit, which runs no exit
        // handlers.
        vc::core::common::AppLog::Shutdown();
        return store.Find("Rithmic real")->Password == Password ? "" : "the password changed in memory";
    });
    // Stops here on failure, since everything below needs the file this child wrote.
    ASSERT_EQ(saved, "");
    const auto root = nlohmann::json::parse(vc::test::ReadAll(file));
    // Index 0 is the default profile that the store wrote when it found no file.
    const std::string stored = root["connections"][1]["password_protected"];
    EXPECT_EQ(stored.rfind(KeyringPasswordProtector::Prefix, 0), 0u) << stored;

    const std::string read = InChild(ChildEnvironment(), [&]() -> std::string {
        vc::core::common::AppLog::Configure(data_ / "logs");
        // A new process with a new bus connection lets the system choose the protector. No wait is
        // needed, as the first child has already reached the keyring.
        ConnectionStore store(file, DpapiPasswordProtector::ForThisSystem());
        const std::string password = store.Find("rithmic real")->Password;
        vc::core::common::AppLog::Shutdown();
        return password == Password ? "" : "the new store read \"" + password + "\"";
    });
    EXPECT_EQ(read, "");
    EXPECT_EQ(FilesHolding(data_, Password), std::vector<std::string>{});
    // Guards the check above: with no log files, finding no password in them would prove nothing.
    EXPECT_FALSE(fs::is_empty(data_ / "logs"));
}

TEST_F(KeyringTest, WithoutTheBusTheSystemHasNoProtectorAndThePasswordIsNotStored) {
    const fs::path file = data_ / "connections.json";
    auto env = ChildEnvironment();
    // Clearing the value makes InChild unset the variable, so the child has no bus address at all.
    for (auto& [name, value] : env)
        if (name == "DBUS_SESSION_BUS_ADDRESS") value.clear();
    const std::string report = InChild(env, [&]() -> std::string {
        vc::core::common::AppLog::Configure(data_ / "logs");
        const auto protector = DpapiPasswordProtector::ForThisSystem();
        if (!std::dynamic_pointer_cast<UnavailablePasswordProtector>(protector)) return "a protector without a bus";
        ConnectionStore(file, protector).Add(RithmicProfile());
        // The password is read through a second store, because the first would still have it in
        // memory.
        const std::string password = ConnectionStore(file, protector).Find("Rithmic real")->Password;
        vc::core::common::AppLog::Shutdown();
        return password.empty() ? "" : "the password came back without a keyring";
    });
    ASSERT_EQ(report, "");
    const auto root = nlohmann::json::parse(vc::test::ReadAll(file));
    // The field is left empty; the password must not be written unsealed as a fallback.
    EXPECT_EQ(root["connections"][1]["password_protected"], "");
    EXPECT_EQ(FilesHolding(data_, Password), std::vector<std::string>{});
    std::string log;
    // Log file names are not known here, so all of them are joined before the warning is looked
    // for.
    for (const auto& e : fs::directory_iterator(data_ / "logs")) log += vc::test::ReadAll(e.path());
    EXPECT_NE(log.find("NO se guarda"), std::string::npos) << log;
}

}  // namespace
