#pragma once
// Side-by-side installation: every release lives in "versions/<version>/" under the install root,
// and the link "current" names the one that runs. A release is unpacked into a fresh
// "versions/<version>.partial" and renamed when whole; at exit one rename moves "current", the
// previous release stays, older ones go, and a detached shell starts the new program once this
// process has ended. A bad archive leaves "versions" and "current" as they were.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core::updates {

class UpdateInstaller {
public:
    static constexpr std::string_view ProgramName = "veltranocharts";
    static constexpr std::string_view VersionsFolder = "versions";
    static constexpr std::string_view CurrentLink = "current";

    // The install root of the program at that path ("<root>/versions/<v>/veltranocharts" with
    // "<root>/current" a link); none outside this layout.
    static std::optional<std::filesystem::path> RootOf(const std::filesystem::path& programPath);
    // This process's program file.
    static std::filesystem::path RunningProgram();
    // "$XDG_CACHE_HOME/VeltranoCharts/update", else "~/.cache/VeltranoCharts/update": the user's
    // own folder, not one another user could have made first.
    static std::filesystem::path DefaultStagingFolder();

    explicit UpdateInstaller(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& Root() const noexcept { return root_; }

    // Checks the archive against the hash again, unpacks it into "versions/<version>.partial"
    // (plain files and folders only, with their modes; no link, no absolute name, no ".."),
    // checks the program is there and executable, and renames the folder to "versions/<version>".
    // Returns that folder. UpdateInstallError when anything fails; nothing else changes then.
    std::filesystem::path Prepare(const std::filesystem::path& archive, std::string_view sha256,
                                  std::string_view version) const;
    // Points "current" at the prepared folder by one rename; keeps that release and the one
    // "current" named before, removes the other folders of "versions".
    void Activate(const std::filesystem::path& versionFolder) const;
    // Starts "/bin/sh" detached: it waits until the process `waitFor` has ended and then starts
    // "current/veltranocharts" with its output discarded. Returns the shell's process id.
    pid_t LaunchAfterExit(pid_t waitFor) const;

private:
    std::filesystem::path root_;
};

}  // namespace vc::core::updates
