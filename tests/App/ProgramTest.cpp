#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "App/Program.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Storage/TickStore.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

extern char** environ;

using vc::app::Program;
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

    fs::path LogFolder() const { return folder_.Path() / "VeltranoCharts" / "logs"; }

    std::string RunLog() const {
        std::optional<fs::path> file = AppLog::CurrentFile();
        return file ? ReadAll(*file) : std::string();
    }

    TempFolder folder_;
    std::optional<std::string> oldConfig_;
    std::string stderr_;
};

TEST_F(ProgramTest, DesktopRunOpensTheChartWindowLogsItsStartAndClosesTheLogLast) {
    int windows = -1;
    QTimer::singleShot(1500, [&] {
        windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) windows += w->isVisible() && w->inherits("vc::app::ChartWindow");
        QCoreApplication::exit(0);
    });
    const int code = Run({});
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
    QString notice;
    auto* poll = new QTimer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "fileNotices" && box->isVisible())
                notice = box->text();
        if (!notice.isEmpty() || std::chrono::steady_clock::now() > deadline) QCoreApplication::exit(0);
    });
    poll->start(50);
    EXPECT_EQ(Run({}), 0);
    delete poll;
    const std::string text = notice.toStdString();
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
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// The program itself, as a process of its own, recording ES from the loopback gateway (its saved
// profile connects at start and feeds the charts), is told to end by the system while it records:
// it closes as "Guardar y salir" does, without asking. Every trade the gateway sent is in the tick
// store, those of the last second included, the workspace is saved, the instance marker is
// released and the exit status is 0. (SIGKILL cannot be handled: it loses the last second.)
TEST_F(ProgramTest, TheSystemsSignalToEndClosesLikeSaveAndExitWithEveryTradeRecorded) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const fs::path data = folder_.Path() / (signal == SIGTERM ? "term" : "hup") / "VeltranoCharts";
        fs::create_directories(data);
        vc::core::legal::LegalAcceptance(data / "legal_acceptance.json").AcceptTerms();
        vc::test::FakeTwsGateway fake;
        vc::test::FakeContractDetails es;
        es.Contract.ConId = 12;
        es.Contract.Symbol = "ES";
        es.Contract.LocalSymbol = "ESM4";
        es.Contract.LastTradeDateOrContractMonth = "20240621";
        fake.SetContractDetails({es});
        vc::core::connections::Connection profile;
        profile.Name = "Fake";
        profile.Host = "127.0.0.1";
        profile.Port = fake.Port();
        profile.AutoConnect = true;
        profile.MarketDataProvider = true;
        vc::core::connections::ConnectionStore(data / std::string(vc::core::connections::ConnectionStore::FileName))
            .Add(profile);
        // Written by hand: a save by the program writes every member.
        const std::string workspace = R"({"windows": [{"symbol": "ES", "timeframe": "M1", "width": 900, "height": 600}]})";
        vc::test::WriteAll(data / "workspace.net.json", workspace);

        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
                !entry.starts_with("QZV_NO_AUTOCONNECT="))
                environment.push_back(entry);
        }
        environment.push_back("XDG_CONFIG_HOME=" + data.parent_path().string());
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("VELTRANOCHARTS_OFFLINE=1");
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(VC_PROGRAM), nullptr};
        pid_t program = 0;
        ASSERT_EQ(posix_spawn(&program, VC_PROGRAM, nullptr, nullptr, argv, envp.data()), 0);
        int status = -1;
        const auto ended = [&] { return status != -1 || ::waitpid(program, &status, WNOHANG) == program; };

        // Recording: the first trade reaches the store.
        EXPECT_TRUE(ProgramWaitFor([&] { return fake.TickSubscriptions().size() == 2 || ended(); }));
        const fs::path store = data / "ticks.sqlite";
        const auto stored = [&] {
            return fs::exists(store) ? vc::storage::TickStore(store).Load("ES", 1709820000, 1709830000)
                                     : std::vector<vc::core::market::Tick>{};
        };
        std::vector<vc::core::market::Tick> sent;
        const auto send = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                sent.push_back({1709820000.0 + i, 5000 + 0.25 * (i % 9), static_cast<double>(1 + i % 4)});
                fake.SendTrade(1709820000 + i, sent.back().Price, std::to_string(static_cast<int>(sent.back().Size)));
            }
        };
        send(0, 1);
        EXPECT_TRUE(ProgramWaitFor([&] { return stored().size() == 1 || ended(); }));
        // The last second's trades: sent right after a write, read by the program, then the signal.
        send(1, 31);
        EXPECT_TRUE(ProgramWaitFor([&] { return ProgramPeerReadEverything(fake.Port()); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LT(stored().size(), sent.size()) << "not all written before the signal";
        ASSERT_FALSE(ended()) << status;
        ::kill(program, signal);
        if (!ProgramWaitFor(ended)) {
            ::kill(program, SIGKILL);
            ::waitpid(program, &status, 0);
            FAIL() << "the program did not end";
        }

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(stored(), sent);
        EXPECT_NE(ReadAll(data / "workspace.net.json"), workspace);
        const auto saved = vc::core::settings::WorkspaceLayoutStore(data / "workspace.net.json").Load();
        ASSERT_EQ(saved.Windows.size(), 1u);
        EXPECT_EQ(saved.Windows[0].Symbol, "ES");
        EXPECT_EQ(saved.Windows[0].TimeframeCode, "M1");
        EXPECT_EQ(ReadAll(data / "instance.lock"), "");
    }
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
