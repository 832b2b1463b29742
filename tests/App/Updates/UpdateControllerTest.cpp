/*
 * Drives the update controller from check to installation with a real chart window, real files
 * and, for two tests, a loopback HTTP server. The fixture publishes a release, and its hooks
 * replace the rest of the program: they record notices and shut-down requests and answer with
 * whatever the fixture's fields hold at that moment. A test sets those fields, builds a controller
 * with Make, starts a check with Quiet or Manual, and then acts on the dialog that the check
 * opened. Checks and downloads finish through the Qt event loop, so the tests wait on conditions
 * there instead of expecting results straight after a call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "App/Window/ChartWindow.h"
#include "App/Updates/UpdateController.h"
#include "App/Updates/UpdateDialog.h"
#include "Core/Updates/UpdateManifest.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Pixels.h"
#include "Support/TarGz.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"
#include "Support/Saved.h"

namespace vc::app::updates::update_controller_test {

namespace fs = std::filesystem;
using core::updates::UpdateManifest;
using test::LoopbackHttpServer;
using namespace std::chrono_literals;

const std::string Program = "#!/bin/sh\nexit 0\n";

// A published release 1.3.0 in a folder, a chart window, and a controller running 1.2.0 with
// recorded notices and shut-down requests.
class UpdateControllerTest : public ::testing::Test {
protected:
    // The steps depend on each other: the manifest holds the hash of the archive's bytes, and
    // Publish needs both the manifest and the archive on disk. Replacing archive_ later without a
    // new manifest would make installs fail the hash comparison.
    UpdateControllerTest() {
        archive_ = test::MakeTar({{"veltranocharts", Program, 0755}, {"LEEME.txt", "Versión 1.3.0"}});
        manifest_ = {"1.3.0", "VeltranoCharts-1.3.0.tar.gz", UpdateManifest::Sha256OfBytes(archive_),
                     "Gráficos más fluidos.\nNuevo actualizador."};
        test::WriteAll(temp_ / "build.tar.gz", archive_);
        const vc::test::FixtureWrites fixture;  // the test's own files
        manifest_.Publish(temp_ / "build.tar.gz", published_);
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 3;
        window_ = std::make_unique<ChartWindow>(std::move(inputs));
        // window_ owns the window, so Qt must not delete it on close as well.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // An open dialog is rejected first so that its check can end while the controller still
    // exists. The controller goes before the window, because it is handed raw pointers to it
    // through the Windows hook.
    ~UpdateControllerTest() override {
        if (controller_ && controller_->OpenDialog()) controller_->OpenDialog()->reject();
        controller_.reset();
        window_.reset();
    }

    // Can be called again within a test to imitate a restart: the old controller is dropped, while
    // the staging and settings folders on disk stay the same. root_ is copied into the options
    // here, so MakeLayout has to run before Make.
    UpdateController& Make(const std::optional<fs::path>& folder, std::string running = "1.2.0",
                           std::string channel = "stable") {
        UpdateController::Hooks hooks;
        // Counts refused requests too. The answer is read at the time of the call, so a test can
        // change acceptShutdown_ after the controller was built.
        hooks.RequestShutdown = [this] {
            ++shutdownRequests_;
            return acceptShutdown_;
        };
        hooks.Windows = [this] { return windowList_; };
        hooks.ShowNotice = [this](ChartWindow*, const QString& text) { notices_.push_back(text.toStdString()); };
        // Gives the same text for whichever window is asked about, so a list of two windows yields
        // it twice.
        hooks.ExposureOf = [this](ChartWindow*) { return exposure_; };
        UpdateController::Options options;
        options.Folder = folder.value_or(fs::path());
        options.StagingFolder = temp_.Path() / "staging";
        options.RunningVersion = running;
        options.InstallRoot = root_;
        controller_ = std::make_unique<UpdateController>(std::move(hooks), temp_.Path() / "ajustes", channel, options);
        return *controller_;
    }

    // Runs a check and waits until it has ended or shows a dialog.
    // The check's end may come after the helper returned (when its dialog closes): a member.
    void Quiet() {
        // An open dialog keeps the check running, so waiting for its end alone would time out on
        // each offer. After this returns, checkEnded_ may therefore still be false, and a test
        // must look at OpenDialog to tell the two outcomes apart.
        checkEnded_ = false;
        controller_->CheckQuietlyAsync([this] { checkEnded_ = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return checkEnded_ || controller_->OpenDialog(); }, 5000));
    }
    void Manual() {
        checkEnded_ = false;
        controller_->CheckManuallyAsync(window_.get(), [this] { checkEnded_ = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return checkEnded_ || controller_->OpenDialog(); }, 5000));
    }
    // Takes a pointer to the dialog's button getter, such as &UpdateDialog::LaterButton, and
    // returns once the dialog is gone. It suits buttons that close the dialog; a failed install
    // leaves it open and would run into the timeout.
    void Click(QPushButton* (UpdateDialog::*button)() const) {
        UpdateDialog* dialog = controller_->OpenDialog();
        ASSERT_TRUE(dialog);
        (dialog->*button)()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->OpenDialog() == nullptr; }, 5000));
    }
    // A layout to install into: versions/1.2.0 and "current".
    void MakeLayout() {
        // The link's target is relative to the installation folder, so reading the link back gives
        // "versions/1.2.0" and not an absolute path.
        root_ = temp_.Path() / "instalacion";
        fs::create_directories(*root_ / "versions" / "1.2.0");
        fs::create_directory_symlink("versions/1.2.0", *root_ / "current");
    }

    test::TempFolder temp_;
    // Initialised from temp_, so it must stay declared after it.
    fs::path published_ = temp_.Path() / "publicadas";
    std::string archive_;
    UpdateManifest manifest_;
    std::unique_ptr<ChartWindow> window_;
    std::vector<ChartWindow*> windowList_;
    std::unique_ptr<UpdateController> controller_;
    std::vector<std::string> notices_;
    QString exposure_;
    int shutdownRequests_ = 0;
    bool checkEnded_ = false;
    bool acceptShutdown_ = false;
    // Left unset unless MakeLayout runs; the last test depends on that to have no versions layout.
    std::optional<fs::path> root_;
};

TEST_F(UpdateControllerTest, AQuietOfferHoldsTheFlagAndLaterIsRememberedUntilTheChannelChanges) {
    windowList_ = {window_.get()};
    UpdateController& c = Make(published_);
    Quiet();
    UpdateDialog* dialog = c.OpenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Actualización disponible");
    EXPECT_TRUE(c.Checking());
    Quiet();  // the flag is held: nothing new
    // The same pointer shows that the second check neither replaced the dialog nor opened another.
    EXPECT_EQ(c.OpenDialog(), dialog);

    Click(&UpdateDialog::LaterButton);
    EXPECT_FALSE(c.Checking());
    Quiet();
    EXPECT_EQ(c.OpenDialog(), nullptr);  // offered once per run and channel

    // The name is trimmed and put in lower case. Changing the channel also forgets the earlier
    // offer, so the same 1.3.0 is offered again.
    c.SetChannel(" BETA ");
    EXPECT_EQ(c.Channel(), "beta");
    Quiet();
    EXPECT_NE(c.OpenDialog(), nullptr);
}

TEST_F(UpdateControllerTest, ASkippedVersionIsOfferedOnlyWhenAsked) {
    windowList_ = {window_.get()};
    Make(published_);
    Quiet();
    Click(&UpdateDialog::SkipButton);
    // ReadSaved comes before the second controller is made, which has to find the skipped version
    // in this file.
    EXPECT_EQ(test::ReadSaved(temp_.Path() / "ajustes" / "skipped_update.txt"), "1.3.0");

    // A new controller has no memory of offers made in this run, so only the saved file can hold
    // the dialog back.
    UpdateController& fresh = Make(published_);
    Quiet();
    EXPECT_EQ(fresh.OpenDialog(), nullptr);
    Manual();
    EXPECT_NE(fresh.OpenDialog(), nullptr);
    // One notice in total: the quiet checks say nothing, and a manual check announces itself even
    // when it ends in an offer.
    EXPECT_EQ(notices_, std::vector<std::string>{"Buscando actualizaciones…"});
}

TEST_F(UpdateControllerTest, WithoutWindowsTheUpdateCountsAsOffered) {
    windowList_.clear();
    UpdateController& c = Make(published_);
    // There is no window to show the dialog on, yet the offer is used up: adding a window
    // afterwards does not bring it back.
    Quiet();
    EXPECT_EQ(c.OpenDialog(), nullptr);
    windowList_ = {window_.get()};
    Quiet();
    EXPECT_EQ(c.OpenDialog(), nullptr);
}

TEST_F(UpdateControllerTest, ManualCheckNotices) {
    Make(temp_.Path() / "no-existe");
    Manual();
    EXPECT_EQ(notices_, (std::vector<std::string>{
                            "Buscando actualizaciones…",
                            "No se pudo leer la carpeta de actualizaciones (" + (temp_.Path() / "no-existe").string() +
                                "). Comprueba que está disponible."}));
    notices_.clear();
    // The running version equals the published one, so nothing is newer and the notice names the
    // version and the channel.
    Make(published_, "1.3.0", "beta");
    Manual();
    EXPECT_EQ(notices_.back(), "Tienes la última versión (1.3.0, canal beta).");
}

TEST_F(UpdateControllerTest, AnInvalidRunningVersionEndsTheCheckQuietly) {
    windowList_ = {window_.get()};
    // This text cannot be read as a version, so there is nothing to compare with 1.3.0. What
    // matters is that the flag is released on this path, for both kinds of check; otherwise later
    // checks would be blocked.
    UpdateController& c = Make(published_, "no-es-versión");
    Quiet();
    EXPECT_FALSE(c.Checking());
    EXPECT_EQ(c.OpenDialog(), nullptr);
    Manual();
    EXPECT_FALSE(c.Checking());
}

TEST_F(UpdateControllerTest, ExposureDisablesInstallAndRefusesAtInstallTime) {
    // Listing the window twice stands for two exposed windows and shows that their texts are
    // joined with "; ".
    windowList_ = {window_.get(), window_.get()};
    exposure_ = "ES: 2 contratos en la cuenta real";
    UpdateController& c = Make(published_);
    Quiet();
    UpdateDialog* dialog = c.OpenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->InstallButton()->isEnabled());
    EXPECT_EQ(dialog->Status()->text(), "No se puede instalar ahora: ES: 2 contratos en la cuenta real; ES: 2 contratos en "
                                        "la cuenta real. Ciérralo y vuelve a buscar actualizaciones.");
    dialog->show();
    const QImage picture = dialog->grab().toImage();
    EXPECT_GT(test::CountNear(picture, qRgb(0xf2, 0xcc, 0x60), 0, 0, picture.width(), picture.height(), 60), 50);  // the amber status
    if (const char* folder = std::getenv("VC_PICTURES")) picture.save(QString::fromUtf8(folder) + "/update-dialog-exposure.png");
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.OpenDialog() == nullptr; }, 5000));

    // Called directly because the dialog's button is disabled. This reaches the second exposure
    // check, for a position opened while the installer was being copied; it refuses before any
    // shut-down is requested.
    c.Install(temp_.Path() / "x.tar.gz", manifest_, window_.get());
    EXPECT_EQ(notices_.back(), "Mientras se copiaba el instalador apareció: ES: 2 contratos en la cuenta real; ES: 2 "
                               "contratos en la cuenta real. No se instala.");
    EXPECT_EQ(shutdownRequests_, 0);
}

TEST_F(UpdateControllerTest, InstallWithoutContentLengthThenARefusedAndAnAcceptedShutDown) {
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Reply {
        if (r.Target == "/linux/stable/latest.json") return {.Body = manifest_.ToJson()};
        if (r.Target == "/linux/releases/VeltranoCharts-1.3.0.tar.gz") return {.Body = archive_, .OmitLength = true};
        return {.Status = 404};
    });
    ::setenv("QZV_UPDATES_URL", server.Url().c_str(), 1);
    windowList_ = {window_.get()};
    MakeLayout();
    // Without a folder the controller takes its release from the server named in the environment.
    // The variable is removed straight afterwards and the checks still work, so it must be set
    // when the controller is built.
    UpdateController& c = Make(std::nullopt);
    ::unsetenv("QZV_UPDATES_URL");

    Manual();
    UpdateDialog* dialog = c.OpenDialog();
    ASSERT_TRUE(dialog);
    dialog->show();
    if (const char* folder = std::getenv("VC_PICTURES")) dialog->grab().save(QString::fromUtf8(folder) + "/update-dialog.png");
    std::vector<int> bar;
    const int full = dialog->Progress()->maximum();
    // Connected before the click so that no change of the bar is missed.
    QObject::connect(dialog->Progress(), &QProgressBar::valueChanged, [&](int v) { bar.push_back(v); });
    dialog->InstallButton()->click();
    EXPECT_EQ(dialog->Status()->text(), "Copiando el instalador…");
    EXPECT_FALSE(dialog->LaterButton()->isEnabled());
    // The shut-down request is the last step of an install, so once it is counted the files
    // checked below are in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shutdownRequests_ == 1; }, 10000));
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.back(), full);  // no total: straight to full
    EXPECT_EQ(c.PendingInstaller(), std::nullopt);          // refused
    // Refusing the shut-down does not undo the work: the download and the unpacked 1.3.0 stay,
    // while "current" still points to 1.2.0, so the running version remains the active one.
    EXPECT_TRUE(fs::exists(c.StagingFolder() / "VeltranoCharts-1.3.0.tar.gz"));
    EXPECT_TRUE(fs::exists(*root_ / "versions" / "1.3.0" / "veltranocharts"));
    EXPECT_EQ(fs::read_symlink(*root_ / "current"), "versions/1.2.0");

    acceptShutdown_ = true;
    Manual();
    ASSERT_TRUE(c.OpenDialog());
    c.OpenDialog()->InstallButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shutdownRequests_ == 2; }, 10000));
    // After acceptance the pending installer is the unpacked version folder, not the downloaded
    // archive.
    EXPECT_EQ(c.PendingInstaller(), *root_ / "versions" / "1.3.0");
    Quiet();  // an installer is pending: quiet checks do nothing
    EXPECT_EQ(c.OpenDialog(), nullptr);
}

TEST_F(UpdateControllerTest, ClosingWhileStagingDeletesThePartialDownload) {
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Reply {
        if (r.Target == "/linux/stable/latest.json") return {.Body = manifest_.ToJson()};
        // The delay is longer than both waits of 5 seconds below, so the file cannot vanish
        // because the download finished in time.
        return {.Body = archive_, .Delay = 10s};
    });
    ::setenv("QZV_UPDATES_URL", server.Url().c_str(), 1);
    windowList_ = {window_.get()};
    UpdateController& c = Make(std::nullopt);
    ::unsetenv("QZV_UPDATES_URL");
    Manual();
    UpdateDialog* dialog = c.OpenDialog();
    ASSERT_TRUE(dialog);
    dialog->InstallButton()->click();
    const fs::path partial = c.StagingFolder() / "VeltranoCharts-1.3.0.tar.gz";
    // The partial file must be seen first; without this, the check for its absence would also pass
    // if the download had never started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(partial); }, 5000));
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(partial); }, 5000));
    EXPECT_EQ(shutdownRequests_, 0);
}

TEST_F(UpdateControllerTest, AFailedStagingShowsTheTextAndLetsTheUserRetry) {
    // Only the archive changes. The published manifest keeps the old hash, so the copy succeeds
    // and the comparison fails.
    test::WriteAll(published_ / "VeltranoCharts-1.3.0.tar.gz", "otro contenido");
    windowList_ = {window_.get()};
    UpdateController& c = Make(published_);
    Quiet();
    UpdateDialog* dialog = c.OpenDialog();
    ASSERT_TRUE(dialog);
    dialog->InstallButton()->click();
    // The install button becoming enabled again marks the end of the attempt. The dialog stays
    // open for a retry, so waiting for it to close would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->InstallButton()->isEnabled(); }, 5000));
    EXPECT_TRUE(dialog->Status()->text().startsWith("El instalador copiado no coincide con el publicado ("));
    EXPECT_TRUE(dialog->Progress()->isHidden());
    EXPECT_TRUE(dialog->SkipButton()->isEnabled());
    EXPECT_TRUE(dialog->LaterButton()->isEnabled());
    // Lets the event loop handle the pending layout and painting before the picture is taken.
    QTest::qWait(50);
    const QImage picture = dialog->grab().toImage();
    EXPECT_GT(test::CountNear(picture, qRgb(0xf2, 0xcc, 0x60), 0, 0, picture.width(), picture.height(), 60), 50);
    if (const char* folder = std::getenv("VC_PICTURES")) picture.save(QString::fromUtf8(folder) + "/update-dialog-error.png");
}

TEST_F(UpdateControllerTest, OutsideTheVersionsLayoutInstallIsRefused) {
    windowList_ = {window_.get()};
    UpdateController& c = Make(published_);
    // Archive and manifest match here, so the refusal comes from the missing layout and not from
    // the hash. The shut-down hook is never reached.
    c.Install(temp_ / "build.tar.gz", manifest_, window_.get());
    ASSERT_FALSE(notices_.empty());
    EXPECT_TRUE(notices_.back().starts_with("Esta instalación no se actualiza sola")) << notices_.back();
    EXPECT_EQ(shutdownRequests_, 0);
}

}  // namespace vc::app::updates::update_controller_test
