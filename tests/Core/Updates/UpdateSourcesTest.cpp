/*
 * Exercises the two update sources, one over HTTP and one over a folder, with a Release: an
 * archive plus the manifest that carries its hash. The tests read a manifest or stage the
 * installer, then check the file left on disk, the progress calls and the error text. Loopback
 * servers stand in for the update server. The sources part ways on a cancelled transfer: the HTTP
 * one deletes its partial file and the folder one keeps it. Both delete a file whose hash does not
 * match the manifest.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Updates/HttpUpdateSource.h"
#include "Core/Updates/InstallerCopyException.h"
#include "Core/Updates/UpdateManifest.h"
#include "Core/Updates/UpdateSource.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/TarGz.h"
#include "Support/TempFolder.h"

namespace vc::core::updates::update_sources_test {

namespace fs = std::filesystem;
using test::LoopbackHttpServer;
using namespace std::chrono_literals;

// Bytes that gzip cannot shrink, so the archive arrives in many pieces.
std::string NoiseBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on each run.
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of this kind of generator repeat after short
        // periods: the lowest byte would cycle every 256 steps and compress well.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Archive must stay declared before Manifest: members are initialised in declaration order, and
// the manifest's hash is computed from the archive.
struct Release {
    std::string Archive = test::MakeTar({{"veltranocharts", "#!/bin/sh\n", 0755}, {"datos.bin", NoiseBytes(300000)}});
    UpdateManifest Manifest{"1.3.0", "VeltranoCharts-1.3.0.tar.gz", UpdateManifest::Sha256OfBytes(Archive), "Notas"};
};

// The pair a finished transfer reports last, with the bytes done equal to the total.
std::pair<std::int64_t, std::int64_t> Whole(const std::string& bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    return {size, size};
}

// Keeps the progress reports in order of arrival. The callback captures this, so the object must
// outlive the transfer and stay where it is.
struct Progressed {
    std::vector<std::pair<std::int64_t, std::int64_t>> Calls;
    IUpdateSource::Progress Callback() {
        return [this](std::int64_t done, std::int64_t total) { Calls.emplace_back(done, total); };
    }
};

// The message of the InstallerCopyException the call raises; "" when it raises none.
template <class F>
std::string CopyFailure(F&& call) {
    // Other exceptions are let through and fail the test, so a cancellation cannot pass for a copy
    // failure.
    try {
        call();
    } catch (const InstallerCopyException& e) {
        return e.what();
    }
    return {};
}

TEST(UpdateSourcesTest, ServerManifestPerChannelAndVerifiedDownload) {
    const Release release;
    const UpdateManifest beta{"1.4.0-beta.1", "VeltranoCharts-1.4.0-beta.1.tar.gz", "00", ""};
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Reply {
        // Manifests sit in a folder per channel, archives in one releases folder. The sources get
        // only the base address and add the rest themselves; a path built in any other way meets
        // the 404 below.
        if (r.Target == "/upd/linux/stable/latest.json") return {.Body = release.Manifest.ToJson()};
        if (r.Target == "/upd/linux/beta/latest.json") return {.Body = beta.ToJson()};
        if (r.Target == "/upd/linux/releases/VeltranoCharts-1.3.0.tar.gz")
            return {.Body = release.Archive, .ContentType = "application/gzip"};
        return {.Status = 404};
    });
    const auto client = common::MakeHttpClient();
    // The channel reaches the path trimmed and lowercased, and the base works with or without its
    // final slash.
    HttpUpdateSource stable(client, server.Url("/upd/"), "Stable");
    EXPECT_EQ(stable.ReadManifest(), release.Manifest);
    EXPECT_EQ(HttpUpdateSource(client, server.Url("/upd"), " beta ").ReadManifest(), beta);
    // A 404 for the manifest means there is none; it does not throw.
    EXPECT_EQ(HttpUpdateSource(client, server.Url("/otra"), "stable").ReadManifest(), std::nullopt);

    test::TempFolder staging;
    Progressed progress;
    // The update subfolder does not exist yet, so staging has to create it. The empty last
    // argument is a stop token that never asks to stop.
    const fs::path staged = stable.StageInstaller(release.Manifest, staging.Path() / "update", progress.Callback(), {});
    EXPECT_EQ(staged, staging.Path() / "update" / "VeltranoCharts-1.3.0.tar.gz");
    EXPECT_EQ(test::ReadAll(staged), release.Archive);
    ASSERT_FALSE(progress.Calls.empty());
    EXPECT_EQ(progress.Calls.back(), Whole(release.Archive));
}

TEST(UpdateSourcesTest, ServerFailuresDeleteTheTargetWithTheTexts) {
    const Release release;
    // The server's handler returns this variable by reference capture, so each assignment below
    // sets the answer to the next stage() call.
    LoopbackHttpServer::Reply reply;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) { return reply; });
    const auto client = common::MakeHttpClient();
    HttpUpdateSource source(client, server.Url(), "stable");
    test::TempFolder staging;
    const fs::path target = staging / "VeltranoCharts-1.3.0.tar.gz";
    const auto stage = [&] { source.StageInstaller(release.Manifest, staging.Path(), nullptr, {}); };

    // One extra byte: the transfer itself succeeds, and the hash check at the end rejects the
    // file.
    reply = {.Body = release.Archive + "x"};
    EXPECT_EQ(CopyFailure(stage), "El instalador descargado no coincide con el publicado. Reintenta en unos minutos.");
    EXPECT_FALSE(fs::exists(target));

    // Cut after 1000 bytes, when the archive's noise alone is 300000. The end of the message comes
    // from the underlying failure, so only its start is compared.
    reply = {.Body = release.Archive, .CutAfter = 1000};
    EXPECT_TRUE(CopyFailure(stage).starts_with("No se pudo descargar el instalador: "));
    EXPECT_FALSE(fs::exists(target));

    reply = {.Status = 404, .Body = "no"};
    EXPECT_EQ(CopyFailure(stage), "No se pudo descargar el instalador: " + server.Url() + " respondió con el estado 404.");
    EXPECT_FALSE(fs::exists(target));
}

TEST(UpdateSourcesTest, WithoutContentLengthEveryTotalIsZero) {
    const Release release;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{.Body = release.Archive, .OmitLength = true};
    });
    HttpUpdateSource source(common::MakeHttpClient(), server.Url(), "stable");
    test::TempFolder staging;
    Progressed progress;
    source.StageInstaller(release.Manifest, staging.Path(), progress.Callback(), {});
    ASSERT_FALSE(progress.Calls.empty());
    // A total of zero means unknown. The bytes done are still counted and must reach the archive's
    // full size.
    for (const auto& [done, total] : progress.Calls) EXPECT_EQ(total, 0);
    EXPECT_EQ(progress.Calls.back().first, static_cast<std::int64_t>(release.Archive.size()));
}

TEST(UpdateSourcesTest, CancellingADownloadDeletesThePartialFile) {
    const Release release;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        // The body stops after a part: the download waits for the rest until it is cancelled.
        return LoopbackHttpServer::Reply{.Body = release.Archive, .Delay = 0ms};
    });
    HttpUpdateSource source(common::MakeHttpClient(), server.Url(), "stable");
    test::TempFolder staging;
    std::stop_source stop;
    // Shows that the partial file was there when the stop was requested. Without it the last check
    // would also pass if no file had ever been created.
    bool sawFile = false;
    const auto progress = [&](std::int64_t, std::int64_t) {
        sawFile = fs::exists(staging / "VeltranoCharts-1.3.0.tar.gz");
        // Stopping from inside the callback makes the cancellation land while the download is
        // under way, with no sleeps or second thread in the test.
        stop.request_stop();
    };
    EXPECT_THROW(source.StageInstaller(release.Manifest, staging.Path(), progress, stop.get_token()),
                 common::OperationCanceledError);
    EXPECT_TRUE(sawFile);
    EXPECT_FALSE(fs::exists(staging / "VeltranoCharts-1.3.0.tar.gz"));
}

TEST(UpdateSourcesTest, ASilentServerOrPlainHttpElsewhereGivesNone) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Delay = 5s}; });
    // The source gives up after 200 ms while the server holds its answer for 5 s. The 3 s limit
    // below tells the two apart and leaves room for a slow machine.
    HttpUpdateSource silent(common::MakeHttpClient(), server.Url(), "stable", std::nullopt, 200ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.ReadManifest(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(silent.UnavailableMessage(), "No se pudo leer el servidor de actualizaciones. Comprueba la conexión a internet.");

    EXPECT_TRUE(HttpUpdateSource::IsAllowedAddress("https://actualizaciones.example/x"));
    EXPECT_TRUE(HttpUpdateSource::IsAllowedAddress("http://127.0.0.1:8080/x"));
    EXPECT_TRUE(HttpUpdateSource::IsAllowedAddress("http://localhost/x"));
    EXPECT_FALSE(HttpUpdateSource::IsAllowedAddress("http://actualizaciones.example/x"));
    EXPECT_FALSE(HttpUpdateSource::IsAllowedAddress("http://127.0.0.1.example.com/x"));
    EXPECT_FALSE(HttpUpdateSource::IsAllowedAddress("http://user@evil.example/x"));
    EXPECT_FALSE(HttpUpdateSource::IsAllowedAddress("ftp://127.0.0.1/x"));
    // An address that is not allowed reads as no manifest, just like a server that does not
    // answer.
    EXPECT_EQ(HttpUpdateSource(common::MakeHttpClient(), "http://actualizaciones.invalid", "stable").ReadManifest(),
              std::nullopt);
}

TEST(UpdateSourcesTest, FolderSourceCopiesAndKeepsAPartialCopy) {
    const Release release;
    test::TempFolder folder;
    const fs::path published = folder.Path() / "publicadas";
    fs::create_directories(published);
    test::WriteAll(folder / "build.tar.gz", release.Archive);
    // Publish writes both the archive and latest.json, which is the layout the folder source
    // reads.
    release.Manifest.Publish(folder / "build.tar.gz", published);
    UpdateSource source(published);
    EXPECT_EQ(source.ReadManifest(), release.Manifest);
    EXPECT_EQ(UpdateSource(folder.Path() / "no-existe").ReadManifest(), std::nullopt);
    EXPECT_EQ(source.UnavailableMessage(), "No se pudo leer la carpeta de actualizaciones (" + published.string() +
                                               "). Comprueba que está disponible.");

    Progressed progress;
    const fs::path staged = source.StageInstaller(release.Manifest, folder.Path() / "staging", progress.Callback(), {});
    EXPECT_EQ(test::ReadAll(staged), release.Archive);
    EXPECT_EQ(progress.Calls.back(), Whole(release.Archive));

    // A copy that is cancelled after its first chunk keeps the part written.
    const std::string big(3 * UpdateSource::CopyChunk, 'z');
    // The published file is now three chunks of z while the manifest keeps the old hash. The
    // cancelled copy needs the length, and the mismatch case after it needs the wrong content.
    test::WriteAll(published / "VeltranoCharts-1.3.0.tar.gz", big);
    std::stop_source stop;
    const auto cancelAfterFirst = [&](std::int64_t, std::int64_t) { stop.request_stop(); };
    EXPECT_THROW(source.StageInstaller(release.Manifest, folder.Path() / "cancel", cancelAfterFirst, stop.get_token()),
                 common::OperationCanceledError);
    // The stop is requested in the first progress call and noticed before a second chunk is
    // written, so exactly one chunk remains.
    EXPECT_EQ(fs::file_size(folder.Path() / "cancel" / "VeltranoCharts-1.3.0.tar.gz"), UpdateSource::CopyChunk);

    // Changed under way: the mismatch names the folder and the copy goes.
    EXPECT_EQ(CopyFailure([&] { source.StageInstaller(release.Manifest, folder.Path() / "otra", nullptr, {}); }),
              "El instalador copiado no coincide con el publicado (" + published.string() +
                  " aun puede estar sincronizando). Reintenta en unos minutos.");
    EXPECT_FALSE(fs::exists(folder.Path() / "otra" / "VeltranoCharts-1.3.0.tar.gz"));

    // latest.json is still there but the archive is gone, so staging fails on the copy itself and
    // never gets to compare hashes.
    fs::remove(published / "VeltranoCharts-1.3.0.tar.gz");
    EXPECT_TRUE(CopyFailure([&] { source.StageInstaller(release.Manifest, folder.Path() / "falta", nullptr, {}); })
                    .starts_with("No se pudo copiar el instalador: "));
}

}  // namespace vc::core::updates::update_sources_test
