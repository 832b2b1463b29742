#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "App/Dialogs/TickExportsDialog.h"
#include "App/Program.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/GatewayProfile.h"
#include "Support/Saved.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/UiThreadWrites.h"

extern char** environ;

using vc::app::Program;
using vc::storage::TickStore;
using vc::core::common::AppLog;
using vc::test::ReadAll;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Runs the program with its data folder in a temporary folder.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        vc::core::legal::LegalAcceptance(folder_.Path() / "VeltranoCharts" / "legal_acceptance.json").AcceptTerms();
    }
    void TearDown() override {
        AppLog::Shutdown();
        if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        QCoreApplication::setApplicationName(appName_);
    }

    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "veltranocharts");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        const int code = Program::Main(static_cast<int>(args.size()), argv.data());
        stderr_ = ::testing::internal::GetCapturedStderr();
        return code;
    }

    // Runs the program until `done` holds, looked at every 50 ms, or the limit passes; its exit code.
    int RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        QTimer poll;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done() || std::chrono::steady_clock::now() > deadline) QCoreApplication::exit(0);
        });
        poll.start(50);
        return Run({});
    }

    // Runs the program until its start-up notice box shows (or the limit passes); its text.
    std::string RunUntilTheStartNotice(std::chrono::seconds limit = std::chrono::seconds(30)) {
        QString notice;
        EXPECT_EQ(RunUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "fileNotices" && box->isVisible())
                    notice = box->text();
            return !notice.isEmpty();
        }, limit), 0);
        return notice.toStdString();
    }

    fs::path LogFolder() const { return folder_.Path() / "VeltranoCharts" / "logs"; }

    std::string RunLog() const {
        std::optional<fs::path> file = AppLog::CurrentFile();
        return file ? ReadAll(*file) : std::string();
    }

    // The program dresses the test application in its theme and name; the later tests get theirs back.
    const vc::test::ThemedApplication theme_;
    const QString appName_ = QCoreApplication::applicationName();
    TempFolder folder_;
    std::optional<std::string> oldConfig_;
    std::string stderr_;
};

TEST_F(ProgramTest, DesktopRunOpensTheChartWindowLogsItsStartAndClosesTheLogLast) {
    // Counted once the first chart window shows (a loaded machine takes its time), then closed.
    int windows = 0;
    const int code = RunUntil([&] {
        windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) windows += w->isVisible() && w->inherits("vc::app::ChartWindow");
        return windows > 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(windows, 1);
    const std::string log = RunLog();
    ASSERT_EQ(AppLog::CurrentFile()->parent_path(), LogFolder());
    EXPECT_NE(log.find("Arranque de VeltranoCharts"), std::string::npos);
    ASSERT_GE(log.size(), 2u);
    const std::string lastLine = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_NE(lastLine.find("Cierre de VeltranoCharts"), std::string::npos) << lastLine;
    AppLog::Info("después del cierre");
    EXPECT_EQ(RunLog(), log);  // the log is shut
}

TEST_F(ProgramTest, AMarkerHeldByALiveProcessStopsTheStartAndAStaleOneIsTakenAndLogged) {
    const fs::path data = folder_.Path() / "VeltranoCharts";
    fs::create_directories(data);
    const fs::path marker = data / "instance.lock";
    // A shell holds the marker like a running program: the lock, then its pid.
    const std::string script = "exec 9>>\"$1\"; flock -x 9; echo $$ > \"$1\"; exec sleep 30";
    const std::string path = marker.string();
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    const_cast<char*>("holder"), const_cast<char*>(path.c_str()), nullptr};
    pid_t holder = 0;
    ASSERT_EQ(posix_spawn(&holder, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    const std::string held = std::to_string(holder) + "\n";
    for (int i = 0; i < 250 && ReadAll(marker) != held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_EQ(Run({}), Program::ExitAlreadyRunning);
    EXPECT_NE(stderr_.find("(proceso " + std::to_string(holder) + ")"), std::string::npos) << stderr_;
    EXPECT_FALSE(fs::exists(LogFolder()));
    EXPECT_EQ(ReadAll(marker), held);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(Run({}), 0);
    EXPECT_NE(RunLog().find("El marcador de instancia era del proceso " + std::to_string(holder)), std::string::npos);
    EXPECT_EQ(ReadAll(marker), "");  // released at the end

    // A free marker that names a process which runs (its number reused) says so.
    AppLog::Shutdown();
    fs::remove_all(LogFolder());  // the next run's log alone
    vc::test::WriteAll(marker, std::to_string(::getppid()) + "\n");
    QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(Run({}), 0);
    const std::string log = RunLog();
    EXPECT_NE(log.find("El marcador de instancia nombraba el proceso " + std::to_string(::getppid()) +
                       ", que se ejecuta pero no lo tenía tomado"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ya no se ejecuta"), std::string::npos);
}

TEST_F(ProgramTest, ADataFolderThatTakesNoLogAndNoMarkerSaysSoAtStart) {
    // In the places of the log folder and of the marker stand things nobody can open as such, the
    // superuser neither: a file and a folder.
    const fs::path data = folder_.Path() / "VeltranoCharts";
    fs::create_directories(data / "instance.lock");
    vc::test::WriteAll(data / "logs", "no es una carpeta");
    const std::string text = RunUntilTheStartNotice();
    EXPECT_NE(text.find("• No se pudo tomar el marcador de instancia «instance.lock» (No se pudo abrir \"" +
                        (data / "instance.lock").string() + "\": "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("): nada impide abrir VeltranoCharts otra vez con esta carpeta de datos."), std::string::npos)
        << text;
    EXPECT_NE(text.find("• No se pudo abrir el registro de esta sesión (No se pudo crear la carpeta de logs \"" +
                        (data / "logs").string() + "\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("): esta sesión no deja registro."), std::string::npos) << text;
}

// Whether every byte sent to the loopback peer of the port has been read by the process at the
// other end (the kernel's receive queues of its sockets, /proc/net/tcp, are empty).
bool ProgramPeerReadEverything(int serverPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (state != "01" || std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != serverPort) continue;
        found = true;
        if (std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) != 0) return false;
    }
    return found;
}

template <class Condition>
bool ProgramWaitFor(Condition done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The answer of the last look: a condition that may turn back (a queue that fills again)
    // is not asked twice.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whether the signal is in one of the process's masks in /proc: "SigCgt" (it handles it) or
// "ShdPnd" (sent and not yet delivered).
bool ProgramSignalMask(pid_t pid, std::string_view mask, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(mask) && line.size() > mask.size() && line[mask.size()] == ':')
            return (std::stoull(line.substr(mask.size() + 1), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}
bool ProgramCatches(pid_t pid, int signal) { return ProgramSignalMask(pid, "SigCgt", signal); }

// The program itself as a process of its own, on a data folder of its own under `root`, with its
// home, runtime and temporary folders there too and its standard error in a file. With a gateway,
// the data folder holds a saved profile that connects at start and feeds the charts, and a workspace
// of one ES M1 window written by hand (a save by the program writes every member).
class ProgramProcess {
public:
    static constexpr const char* Workspace =
        R"({"windows": [{"symbol": "ES", "timeframe": "M1", "width": 900, "height": 600}]})";

    explicit ProgramProcess(const fs::path& root, vc::test::FakeTwsGateway* gateway = nullptr, bool termsAccepted = true)
        : root_(root), data_(root / "config" / "VeltranoCharts") {
        fs::create_directories(data_);
        for (const char* folder : {"home", "runtime", "tmp"}) fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        if (termsAccepted) vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
        if (!gateway) return;
        gateway->SetContractDetails({vc::test::EsContract("20240621")});
        vc::test::AddGatewayProfile(data_, gateway->Port(), true);
        vc::test::WriteAll(data_ / "workspace.net.json", Workspace);
    }
    ~ProgramProcess() {
        if (pid_ != 0 && !Ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
        if (reader_.joinable()) reader_.join();
    }

    const fs::path& Data() const { return data_; }
    const fs::path& Root() const { return root_; }
    pid_t Pid() const { return pid_; }

    // Starts `program` (the program itself unless given) with its arguments, once the files the
    // test handed to the writers are in place.
    void Start(std::string program = VC_PROGRAM, std::vector<std::string> arguments = {}) {
        vc::test::AllSaved();
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            for (const char* replaced : {"XDG_CONFIG_HOME=", "QT_QPA_PLATFORM=", "QZV_NO_AUTOCONNECT=", "HOME=",
                                         "XDG_RUNTIME_DIR=", "TMPDIR="})
                if (entry.starts_with(replaced)) goto skip;
            environment.push_back(entry);
        skip:;
        }
        environment.push_back("XDG_CONFIG_HOME=" + data_.parent_path().string());
        environment.push_back("HOME=" + (root_ / "home").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        environment.push_back("TMPDIR=" + (root_ / "tmp").string());
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("VELTRANOCHARTS_OFFLINE=1");
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its standard error through a pipe: a file would take no bytes when the test fills the disk.
        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        status_ = -1;
        const int started = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(errors[1]);
        if (started != 0) pid_ = 0;
        if (reader_.joinable()) reader_.join();
        {
            std::lock_guard lock(stderrMutex_);
            stderr_.clear();
        }
        reader_ = std::thread([this, from = errors[0]] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;) {
                std::lock_guard lock(stderrMutex_);
                stderr_.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(from);
        });
    }

    bool Ended() {
        return pid_ != 0 && (status_ != -1 || ::waitpid(pid_, &status_, WNOHANG) == pid_);
    }
    // The exit status once it has ended by itself within the limit; else it is killed and none.
    std::optional<int> Wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
        if (ProgramWaitFor([&] { return Ended(); }, limit)) return status_;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        return std::nullopt;
    }
    // Once it handles the end signals.
    bool WaitUntilItCatchesEndSignals() {
        return ProgramWaitFor([&] {
                   return Ended() || (ProgramCatches(pid_, SIGTERM) && ProgramCatches(pid_, SIGHUP) &&
                                      ProgramCatches(pid_, SIGINT));
               }) &&
               !Ended();
    }

    // Sends the signals one right after the other, each once the one before has been delivered
    // (two of one kind sent before the first is delivered are one).
    void Signal(const std::vector<int>& signals) {
        for (const int signal : signals) {
            ::kill(pid_, signal);
            ProgramWaitFor([&] { return Ended() || !ProgramSignalMask(pid_, "ShdPnd", signal); }, std::chrono::seconds(5));
        }
    }

    // What it wrote on its standard error so far (all of it once it has ended).
    std::string Stderr() {
        if (Ended() && reader_.joinable()) reader_.join();
        std::lock_guard lock(stderrMutex_);
        return stderr_;
    }

    std::vector<vc::core::market::Tick> Stored() const {
        const fs::path store = data_ / "ticks.sqlite";
        return fs::exists(store) ? vc::storage::TickStore(store).Load("ES", 1709820000, 1709830000)
                                 : std::vector<vc::core::market::Tick>{};
    }

private:
    fs::path root_;
    fs::path data_;
    pid_t pid_ = 0;
    int status_ = -1;
    std::mutex stderrMutex_;
    std::string stderr_;
    std::thread reader_;
};

// Drives a program recording ES from the gateway: once it records, trade 0 is stored; then (after
// `between`) the last second's trades, 30 at a time, are sent right after a write and read by the
// program, until some are not stored yet (a write may come between). The trades sent, in order.
std::vector<vc::core::market::Tick> RecordUntilTheLastSecondIsHeld(ProgramProcess& program,
                                                                   vc::test::FakeTwsGateway& fake,
                                                                   const std::function<void()>& between = {}) {
    std::vector<vc::core::market::Tick> sent;
    const auto send = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            sent.push_back({1709820000.0 + i, 5000 + 0.25 * (i % 9), static_cast<double>(1 + i % 4)});
            fake.SendTrade(1709820000 + i, sent.back().Price, std::to_string(static_cast<int>(sent.back().Size)));
        }
    };
    EXPECT_TRUE(ProgramWaitFor([&] { return fake.TickSubscriptions().size() == 2 || program.Ended(); }));
    send(0, 1);
    EXPECT_TRUE(ProgramWaitFor([&] { return program.Stored().size() == 1 || program.Ended(); }));
    if (between) between();
    for (int batch = 0; batch < 5 && program.Stored().size() == sent.size(); ++batch) {
        const int first = static_cast<int>(sent.size());
        send(first, first + 30);
        EXPECT_TRUE(ProgramWaitFor([&] { return ProgramPeerReadEverything(fake.Port()); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(program.Stored().size(), sent.size()) << "not all written before the signal";
    return sent;
}

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The program, recording ES from the loopback gateway, is told to end by the system while it
// records: it closes as "Guardar y salir" does, without asking. Every trade the gateway sent is in
// the tick store, those of the last second included, the workspace is saved, the instance marker
// is released and the exit status is 0. So it is when the signal comes again at once, the same or
// the other one (a desktop's stop sends SIGTERM and SIGHUP together), and for Ctrl-C in the
// terminal that started it (SIGINT), pressed once or twice. (SIGKILL cannot be handled: it loses
// the last second.)
TEST_F(ProgramTest, TheSystemsSignalToEndClosesLikeSaveAndExitWithEveryTradeRecorded) {
    const std::vector<std::vector<int>> sequences = {{SIGTERM},          {SIGHUP},           {SIGINT},
                                                     {SIGTERM, SIGHUP},  {SIGTERM, SIGTERM}, {SIGINT, SIGINT},
                                                     {SIGHUP, SIGTERM, SIGHUP}};
    for (std::size_t run = 0; run < sequences.size(); ++run) {
        std::string which;
        for (const int signal : sequences[run]) which += std::string(" ") + sigabbrev_np(signal);
        SCOPED_TRACE(which);
        vc::test::FakeTwsGateway fake;
        ProgramProcess program(folder_.Path() / std::to_string(run), &fake);
        program.Start();
        const std::vector<vc::core::market::Tick> sent = RecordUntilTheLastSecondIsHeld(program, fake);
        ASSERT_FALSE(program.Ended());
        program.Signal(sequences[run]);
        const std::optional<int> status = program.Wait();
        ASSERT_TRUE(status) << "the program did not end";

        EXPECT_TRUE(ExitedWith(status, 0)) << *status;
        const std::vector<vc::core::market::Tick> stored = program.Stored();
        EXPECT_EQ(stored.size(), sent.size());
        EXPECT_TRUE(stored == sent);
        const fs::path workspace = program.Data() / "workspace.net.json";
        EXPECT_NE(ReadAll(workspace), ProgramProcess::Workspace);
        const auto saved = vc::core::settings::WorkspaceLayoutStore(workspace).Load();
        ASSERT_EQ(saved.Windows.size(), 1u);
        EXPECT_EQ(saved.Windows[0].Symbol, "ES");
        EXPECT_EQ(saved.Windows[0].TimeframeCode, "M1");
        EXPECT_EQ(ReadAll(program.Data() / "instance.lock"), "");
    }
}

// Told to end while its start waits for the terms to be accepted: it ends at once with 0, nothing
// accepted, nothing saved, the marker released.
TEST_F(ProgramTest, TheSystemsSignalDuringTheStartEndsItWithNothingSaved) {
    ProgramProcess program(folder_.Path(), nullptr, false);
    program.Start();
    ASSERT_TRUE(program.WaitUntilItCatchesEndSignals());
    program.Signal({SIGTERM, SIGHUP});
    const std::optional<int> status = program.Wait();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(ExitedWith(status, 0)) << *status;
    EXPECT_FALSE(fs::exists(program.Data() / "legal_acceptance.json"));
    EXPECT_FALSE(fs::exists(program.Data() / "workspace.net.json"));
    EXPECT_EQ(ReadAll(program.Data() / "instance.lock"), "");
}

// A preferences write that never returns (a pipe nobody reads in the place of
// "preferences.json.tmp", as a stalled network or USB home folder behaves), then the system's
// signal: the program ends within the bound of its wait, as it does otherwise (exit status 0, the
// workspace saved, the marker released), with "preferences.json" whole, and says on the standard
// error which change was not saved.
TEST_F(ProgramTest, AWriteThatNeverReturnsDoesNotHoldTheSystemsSignalToEnd) {
    vc::test::FakeTwsGateway fake;
    ProgramProcess program(folder_.Path(), &fake);
    const fs::path preferences = program.Data() / "preferences.json";
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::settings::PreferencesStore(preferences).Save({});
    const std::string before = ReadAll(preferences);
    ASSERT_EQ(::mkfifo((preferences.string() + ".tmp").c_str(), 0600), 0);
    program.Start(VC_PROGRAM_WITH_A_CHANGE);
    ASSERT_TRUE(ProgramWaitFor([&] { return program.Ended() || program.Stderr().find("cambio hecho") != std::string::npos; }));
    ASSERT_TRUE(program.WaitUntilItCatchesEndSignals());
    program.Signal({SIGTERM});
    // The wait for the write (3 s) and an orderly close, well within the grace of a second signal.
    const std::optional<int> status = program.Wait(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "the program did not end";

    EXPECT_TRUE(ExitedWith(status, 0)) << *status;
    EXPECT_EQ(ReadAll(preferences), before);
    EXPECT_NE(program.Stderr().find("VeltranoCharts: No se guardaron en «preferences.json» los cambios de "
                                    "«cross_trading»: su escritura no terminó a tiempo"),
              std::string::npos)
        << program.Stderr();
    EXPECT_NE(ReadAll(program.Data() / "workspace.net.json"), ProgramProcess::Workspace);
    EXPECT_EQ(ReadAll(program.Data() / "instance.lock"), "");
}

// Each settings file whose write never returns (a pipe nobody reads in the place of its ".tmp"):
// the workspace saved by the exit, the connection profiles by the start's automatic connection,
// the hotkeys and the favourites by a change the user makes. The change is in use at once and the
// window goes on (the user's change returns), the system's signal still ends the program within
// the bound of its wait (exit status 0, the marker released), the file is left whole and the
// standard error names it and what it holds as not saved.
TEST_F(ProgramTest, SettingsWritesThatNeverReturnHoldNeitherTheWindowNorTheSystemsSignalToEnd) {
    struct Row {
        const char* File;
        const char* Change;  // VC_CHANGE of the program with a change
        const char* What;  // as the messages name it: "de las conexiones"
    };
    const std::vector<Row> rows = {{"workspace.net.json", "", "del espacio de trabajo"},
                                   {"connections.json", "", "de las conexiones"},
                                   {"hotkeys.json", "atajos", "de los atajos de teclado"},
                                   {"favorites.json", "favoritos", "de los favoritos"}};
    for (std::size_t run = 0; run < rows.size(); ++run) {
        const Row& row = rows[run];
        SCOPED_TRACE(row.File);
        vc::test::FakeTwsGateway fake;
        ProgramProcess program(folder_.Path() / std::to_string(run), &fake);
        const fs::path file = program.Data() / row.File;
        const std::string before = fs::exists(file) ? ReadAll(file) : std::string();
        ASSERT_EQ(::mkfifo((file.string() + ".tmp").c_str(), 0600), 0);
        {
            const vc::test::ScopedVariable change("VC_CHANGE", row.Change);
            program.Start(VC_PROGRAM_WITH_A_CHANGE);
        }
        ASSERT_TRUE(ProgramWaitFor([&] { return program.Ended() || program.Stderr().find("cambio hecho") != std::string::npos; }));
        // Connected, and so the profile marked as used.
        ASSERT_TRUE(ProgramWaitFor([&] { return program.Ended() || fake.TickSubscriptions().size() == 2; }));
        ASSERT_TRUE(program.WaitUntilItCatchesEndSignals());
        program.Signal({SIGTERM});
        const std::optional<int> status = program.Wait(std::chrono::seconds(20));
        ASSERT_TRUE(status) << "the program did not end";

        EXPECT_TRUE(ExitedWith(status, 0)) << *status;
        EXPECT_EQ(fs::exists(file) ? ReadAll(file) : std::string(), before);
        EXPECT_NE(program.Stderr().find(fmt::format("VeltranoCharts: No se guardaron en «{}» los últimos cambios {}: "
                                                    "su escritura no terminó a tiempo",
                                                    row.File, row.What)),
                  std::string::npos)
            << program.Stderr();
        EXPECT_EQ(ReadAll(program.Data() / "instance.lock"), "");
    }
}

// Every other file the program writes as it runs, each behind a pipe nobody reads in the place of
// its temporary file (a stalled network or USB folder), at once: the settings' own files (the
// connection's settings, saved by the start's automatic connection; the main chart's indicators and
// profile ranges; the greeks and option chain windows' places; the hedge settings; a copy group)
// and the files the user exports (the settings bundle, the strategy replay's preset). Every change
// returns (the window goes on), the connection comes up, the system's signal ends the program with
// status 0 within the bound of its wait, no file is left half-written or called exported, each is
// named on the standard error as not saved, and the marker is released. So it is for the terms
// accepted at the first start, before any window, and for a task of the worker pool that never
// returns: the end of the process does not wait for it.
TEST_F(ProgramTest, FilesThatNeverGetWrittenHoldNeitherTheWindowNorTheConnectionNorTheEnd) {
    struct Stalled {
        fs::path File;
        fs::path Temporary;
        const char* What;  // as the messages name it: "de los indicadores"
    };
    const auto stall = [](const fs::path& file, const fs::path& temporary, const char* what) {
        EXPECT_EQ(::mkfifo(temporary.c_str(), 0600), 0) << temporary;
        return Stalled{file, temporary, what};
    };
    vc::test::FakeTwsGateway fake;
    ProgramProcess window(folder_.Path() / "ventana", &fake);
    const fs::path data = window.Data();
    const fs::path exported = window.Root() / "exportado";
    fs::create_directories(exported);
    const std::vector<Stalled> files = {
        stall(data / "connection.json", data / "connection.json.tmp", "de la conexión con IBKR"),
        stall(data / "indicators.json", data / "indicators.tmp", "de los indicadores"),
        stall(data / "profile_ranges.json", data / "profile_ranges.tmp", "de los rangos de perfil"),
        stall(data / "greeks_window.json", data / "greeks_window.json.tmp", "del lugar de la ventana de griegas"),
        stall(data / "option_chain_window.json", data / "option_chain_window.json.tmp", "del lugar de la ventana de la cadena de opciones"),
        stall(data / "hedge.json", data / "hedge.tmp", "de los ajustes de la cobertura"),
        stall(data / "copy_groups.json", data / "copy_groups.json.tmp", "de los grupos de copia"),
        stall(exported / "ajustes.json", exported / "ajustes.json.tmp", "de la exportación de ajustes"),
        stall(exported / "estrategia.json", exported / "estrategia.json.tmp", "de la configuración de la estrategia exportada"),
    };
    {
        const vc::test::ScopedVariable change("VC_CHANGE", "indicadores,rangos,griegas,cadena,cobertura,grupos,exportar,replay");
        const vc::test::ScopedVariable bundle("VC_EXPORT", (exported / "ajustes.json").string());
        const vc::test::ScopedVariable preset("VC_PRESET", (exported / "estrategia.json").string());
        window.Start(VC_PROGRAM_WITH_A_CHANGE);
    }
    ProgramProcess terms(folder_.Path() / "condiciones", nullptr, false);
    const Stalled acceptance = stall(terms.Data() / "legal_acceptance.json", terms.Data() / "legal_acceptance.tmp",
                                     "de la aceptación de las condiciones");
    {
        const vc::test::ScopedVariable change("VC_CHANGE", "condiciones");
        terms.Start(VC_PROGRAM_WITH_A_CHANGE);
    }
    ProgramProcess worker(folder_.Path() / "tarea");
    const fs::path pipe = worker.Root() / "tubo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        const vc::test::ScopedVariable change("VC_CHANGE", "trabajo");
        const vc::test::ScopedVariable blocking("VC_BLOCKING_PIPE", pipe.string());
        worker.Start(VC_PROGRAM_WITH_A_CHANGE);
    }

    const auto named = [](ProgramProcess& program, const Stalled& file) {
        EXPECT_FALSE(fs::exists(file.File)) << file.File;
        EXPECT_NE(program.Stderr().find(fmt::format("VeltranoCharts: No se guardaron en «{}» los últimos cambios {}: "
                                                    "su escritura no terminó a tiempo",
                                                    file.File.filename().string(), file.What)),
                  std::string::npos)
            << file.File << "\n" << program.Stderr();
    };
    const auto changed = [](ProgramProcess& program) {
        return ProgramWaitFor([&] { return program.Ended() || program.Stderr().find("cambio hecho") != std::string::npos; }) &&
               !program.Ended();
    };
    {
        SCOPED_TRACE("the chart window's changes and the connection");
        ASSERT_TRUE(changed(window)) << window.Stderr();
        EXPECT_TRUE(ProgramWaitFor([&] { return window.Ended() || fake.TickSubscriptions().size() == 2; }));
        window.Signal({SIGTERM});
        const std::optional<int> status = window.Wait(std::chrono::seconds(20));
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(ExitedWith(status, 0)) << *status;
        for (const Stalled& file : files) named(window, file);
        EXPECT_EQ(vc::test::FilesIn(data / "logs", "").size(), 1u);
        const std::string log = ReadAll(data / "logs" / vc::test::FilesIn(data / "logs", "")[0]);
        EXPECT_EQ(log.find("Ajustes exportados"), std::string::npos) << log;
        EXPECT_EQ(ReadAll(data / "instance.lock"), "");
    }
    {
        SCOPED_TRACE("the terms at the first start");
        ASSERT_TRUE(changed(terms)) << terms.Stderr();
        terms.Signal({SIGTERM});
        const std::optional<int> status = terms.Wait(std::chrono::seconds(20));
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(ExitedWith(status, 0)) << *status;
        named(terms, acceptance);
        EXPECT_EQ(ReadAll(terms.Data() / "instance.lock"), "");
    }
    {
        SCOPED_TRACE("a task of the worker pool that never returns");
        ASSERT_TRUE(changed(worker)) << worker.Stderr();
        worker.Signal({SIGTERM});
        const std::optional<int> status = worker.Wait(std::chrono::seconds(20));
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(ExitedWith(status, 0)) << *status;
        EXPECT_NE(worker.Stderr().find("VeltranoCharts: una tarea en segundo plano no terminó a tiempo"), std::string::npos)
            << worker.Stderr();
        EXPECT_EQ(ReadAll(worker.Data() / "instance.lock"), "");
    }
}

// The system's signal while the disk takes no more bytes anywhere (the program's file-size limit
// drops to 0 while it records, as a full disk refuses every write): the trades the store did not
// take are tried in every place of the user's, and when none takes them the program says on its
// standard error how many are lost and why, ends with its own exit code and leaves no part of an
// export anywhere. The next start tells of the loss, once.
TEST_F(ProgramTest, TradesNoPlaceTakesAtTheSystemsSignalAreToldAndTheExitCodeSaysSo) {
    vc::test::FakeTwsGateway fake;
    ProgramProcess program(folder_.Path(), &fake);
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;  // inherited: a write beyond the limit fails instead of killing
    ::sigaction(SIGXFSZ, &ignore, &old);
    program.Start();
    ::sigaction(SIGXFSZ, &old, nullptr);
    const std::vector<vc::core::market::Tick> sent = RecordUntilTheLastSecondIsHeld(program, fake, [&] {
        rlimit none = {};
        ASSERT_EQ(::prlimit(program.Pid(), RLIMIT_FSIZE, nullptr, &none), 0);
        none.rlim_cur = 0;
        ASSERT_EQ(::prlimit(program.Pid(), RLIMIT_FSIZE, &none, nullptr), 0);
    });
    program.Signal({SIGTERM});
    const std::optional<int> status = program.Wait();
    ASSERT_TRUE(status) << "the program did not end";

    EXPECT_TRUE(ExitedWith(status, Program::ExitTicksLost)) << *status;
    ASSERT_EQ(program.Stored().size(), 1u);
    const std::string lost = fmt::format("VeltranoCharts: Se pierden {} ticks que no se pudieron grabar en "
                                         "«ticks.sqlite» ni exportar: No se pudieron exportar los ticks a «{}»: ",
                                         sent.size() - 1, program.Data().parent_path().string());
    const std::string errors = program.Stderr();
    EXPECT_NE(errors.find(lost), std::string::npos) << errors;
    const fs::path temporary = program.Root() / "tmp" / ("VeltranoCharts-" + std::to_string(::geteuid()));
    for (const fs::path& place : {program.Data().parent_path(), program.Root() / "home", program.Root() / "runtime", temporary}) {
        EXPECT_NE(errors.find("No se pudieron exportar los ticks a «" + place.string() + "»"), std::string::npos) << place;
        EXPECT_EQ(vc::test::FilesIn(place, std::string(vc::storage::UnwrittenTicks::ExportPrefix)).size(), 0u) << place;
    }
    EXPECT_EQ(ReadAll(program.Data() / "instance.lock"), "");

    // The next start, on the same data folder.
    ::setenv("XDG_CONFIG_HOME", program.Data().parent_path().c_str(), 1);
    const vc::test::ScopedVariable noAutoConnect("QZV_NO_AUTOCONNECT", "1");
    const std::string said = fmt::format("se perdieron {} ticks que no se pudieron grabar en «ticks.sqlite» ni "
                                         "exportar a ninguna carpeta",
                                         sent.size() - 1);
    const std::string first = RunUntilTheStartNotice();
    EXPECT_NE(first.find(said), std::string::npos) << first;
    AppLog::Shutdown();
    EXPECT_EQ(RunUntilTheStartNotice(std::chrono::seconds(3)).find(said), std::string::npos) << "told once";
}

// A small file system of its own (tmpfs) in a mount namespace of this thread's, for the folder
// that holds the data folder; none where this process may not mount.
bool ProgramOwnTmpfs(const fs::path& folder, const char* size) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the file system of the folder to its last byte with one file.
void ProgramFillUp(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 16, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

// The system's signal when the data folder's disk is full, the folder beside it on that disk too
// (a real file system, filled while the program records): the trades the store did not take go to
// the next place of the user's, the home folder, and the exit is as usual. The next start offers
// them, and "Incorporar" brings every one into the store and removes the file.
TEST_F(ProgramTest, TradesTheFullDiskRefusesGoToTheHomeFolderAndTheNextStartBringsThemIn) {
    const fs::path root = folder_.Path();
    if (!ProgramOwnTmpfs(root / "config", "8m")) GTEST_SKIP() << "no se puede montar un tmpfs aquí";
    vc::test::FakeTwsGateway fake;
    ProgramProcess program(root, &fake);
    program.Start();
    const std::vector<vc::core::market::Tick> sent =
        RecordUntilTheLastSecondIsHeld(program, fake, [&] { ProgramFillUp(root / "config" / "relleno"); });
    program.Signal({SIGTERM});
    const std::optional<int> status = program.Wait();
    ASSERT_TRUE(status) << "the program did not end";

    EXPECT_TRUE(ExitedWith(status, 0)) << *status;
    EXPECT_EQ(program.Stored().size(), 1u);
    EXPECT_EQ(vc::test::FilesIn(root / "config", std::string(vc::storage::UnwrittenTicks::ExportPrefix)).size(), 0u);
    const std::vector<std::string> exports =
        vc::test::FilesIn(root / "home", std::string(vc::storage::UnwrittenTicks::ExportPrefix));
    ASSERT_EQ(exports.size(), 1u);
    const fs::path exported = root / "home" / exports[0];
    EXPECT_EQ(TickStore(exported).Load("ES", 1709820000, 1709830000).size(), sent.size() - 1);
    EXPECT_NE(program.Stderr().find(fmt::format("VeltranoCharts: {} ticks que no se pudieron grabar en «ticks.sqlite» "
                                                "se han exportado a «{}»",
                                                sent.size() - 1, exported.string())),
              std::string::npos)
        << program.Stderr();

    // The next start, with room on the disk again.
    fs::remove(root / "config" / "relleno");
    ::setenv("XDG_CONFIG_HOME", program.Data().parent_path().c_str(), 1);
    const vc::test::ScopedVariable home("HOME", (root / "home").string());
    const vc::test::ScopedVariable noAutoConnect("QZV_NO_AUTOCONNECT", "1");
    QString offered, outcome;
    auto* poll = new QTimer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<vc::app::TickExportsDialog*>(w);
            if (!box || !box->isVisible()) continue;
            if (offered.isEmpty()) {
                offered = box->findChild<QLabel*>("tickExportsList")->text();
                box->BringInButton()->click();
            } else if (box->CloseButton()->isVisible()) {
                outcome = box->Status();
            }
        }
        if (!outcome.isEmpty() || std::chrono::steady_clock::now() > deadline) QCoreApplication::exit(0);
    });
    poll->start(50);
    EXPECT_EQ(Run({}), 0);
    delete poll;
    EXPECT_TRUE(offered.startsWith(QString::fromStdString(fmt::format("• «{}»: {} ticks de ES, exportados el ",
                                                                      exported.string(), sent.size() - 1))))
        << offered.toStdString();
    EXPECT_TRUE(outcome.startsWith(QString::fromStdString(
        fmt::format("Se incorporaron a «ticks.sqlite» {} ticks nuevos.", sent.size() - 1))))
        << outcome.toStdString();
    const std::vector<vc::core::market::Tick> stored = program.Stored();
    EXPECT_EQ(stored.size(), sent.size());
    EXPECT_TRUE(stored == sent);
    EXPECT_FALSE(fs::exists(exported));
}

TEST_F(ProgramTest, RenderPngWritesTheSimulatedChartWithoutLogging) {
    const std::string oldTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", folder_.Path().c_str(), 1);
    const fs::path file = folder_.Path() / "grafico.png";
    const int code = Run({"--render-png", file.string(), "--ibkr-probe", "r.txt"});
    if (oldTemp.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", oldTemp.c_str(), 1);

    EXPECT_EQ(code, 0) << stderr_;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(folder_.Path() / "grafico-velas-poc.png"));
    const std::string progress = ReadAll(folder_.Path() / "qzv-render-debug.txt");
    EXPECT_NE(progress.find("escrito " + file.string() + "\n"), std::string::npos) << progress;
    EXPECT_TRUE(progress.ends_with("fin del bucle\nPNG escritos, cerrando motor\nmotor cerrado\n")) << progress;
    EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(ProgramTest, RenderPngIntoAFolderThatDoesNotExistFails) {
    EXPECT_EQ(Run({"--render-png", (folder_.Path() / "no" / "existe.png").string()}), Program::ExitStartFailure);
    EXPECT_NE(stderr_.find("No se pudieron escribir las imágenes"), std::string::npos) << stderr_;
}

TEST_F(ProgramTest, ValueThatIsNotANumberStopsTheMode) {
    EXPECT_EQ(Run({"--crt-backtest", "ES", "M5", "diez"}), Program::ExitBadArguments);
    EXPECT_NE(stderr_.find("\"diez\""), std::string::npos) << stderr_;
}

TEST_F(ProgramTest, TaskErrorsAreLoggedAndTheProcessGoesOn) {
    Program::StartLogging();
    Program::ReportTaskError(std::make_exception_ptr(vc::core::common::Error("fallo de fondo")));
    EXPECT_NE(RunLog().find("Excepcion no capturada en tarea"), std::string::npos);
}

TEST_F(ProgramTest, ExceptionLeavingAThreadIsLoggedBeforeTheProcessEnds) {
    EXPECT_DEATH(
        {
            Program::StartLogging();
            std::thread([] { throw vc::core::common::Error("hilo roto"); }).join();
        },
        "");
    bool found = false;
    for (const auto& entry : fs::directory_iterator(LogFolder())) {
        const std::string log = ReadAll(entry.path());
        found = found || (log.find("Excepcion no capturada en hilo sin controlar") != std::string::npos &&
                          log.find("hilo roto") != std::string::npos);
    }
    EXPECT_TRUE(found);
}

}  // namespace
