#pragma once
// Turns requests for the gamma levels of an underlying into published snapshots: downloads the
// index chain (and the fund chain), builds the snapshot, applies DORADE's key levels when the
// settings ask for them, compares and logs. One request at a time per instance, run on a pool
// thread; Recompute applies new settings to the held data without downloading.

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "Core/Common/HttpDownloads.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/GammaServiceOptions.h"
#include "Core/Gamma/GammaSnapshot.h"

namespace vc::core::gamma {

class GammaLevelsService {
public:
    static constexpr std::string_view OfflineEnvironmentVariable = common::HttpDownloads::OfflineEnvironmentVariable;
    static constexpr std::string_view UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) VeltranoCharts/GammaLevels";
    static constexpr std::chrono::seconds DownloadTimeout{60};
    static constexpr std::chrono::seconds SharedDownloadLife{30};
    static constexpr std::size_t MaxBodyBytes = 64u << 20;

    using SnapshotPtr = std::shared_ptr<const GammaSnapshot>;

    explicit GammaLevelsService(GammaServiceOptions options = {});
    ~GammaLevelsService();
    GammaLevelsService(const GammaLevelsService&) = delete;
    GammaLevelsService& operator=(const GammaLevelsService&) = delete;

    // Starts a background request; false when one is already running (nothing is queued).
    bool Request(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings);
    // Rebuilds the last snapshot with new settings and publishes it on this thread; nothing
    // before the first success.
    void Recompute(const GammaLevelsSettings& settings);
    // DORADE data are held, downloaded for exactly this symbol.
    bool HasDoradeFor(std::string_view symbol) const;

    SnapshotPtr LastSnapshot() const;
    bool IsDownloading() const noexcept;

    // The body of a request (blocking).
    GammaSnapshot LoadAsync(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings,
                            std::stop_token cancellation = {});
    // The snapshot with the level source applied from held data only.
    GammaSnapshot WithSource(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings);

    // The chain at a URL, shared by every instance for 30 seconds (by `nowUtc`) unless it failed.
    static std::string DownloadAsync(const std::string& url, std::chrono::sys_seconds nowUtc);

    // "Type: message" of an error, with the type's short name.
    static std::string FailureText(const std::exception_ptr& error);
    static std::string ShortTypeName(const std::exception_ptr& error);

    // Raised on the worker thread after a request, on the caller's thread after Recompute.
    boost::signals2::signal<void(SnapshotPtr)>& SnapshotReady() noexcept;
    boost::signals2::signal<void(const std::string&)>& Failed() noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vc::core::gamma
