#pragma once
// The saved connection profiles, "connections.json" in the per-user data folder:
//   {"version": 1, "last_used": …, "connections": [{"name", "kind", "host", "port", "client_id"
//    (Interactive Brokers profiles that have their own), "rithmic_gateway_name", "rithmic_url",
//    "rithmic_system", "rithmic_user", "auto_connect", "market_data_provider", "password_protected"}]}
// Every change is validated, in use at once, handed to the file's writer thread (BackgroundSaves:
// through "<name>.tmp", keeping a one-time "<name>.bak-original"; a write that fails or runs long
// is told there) and announced by Changed. A file that cannot be used is moved aside as
// "<name>.corrupt-<time>" and the store starts from the default profile. A profile with a value
// it cannot use (an Interactive Brokers port outside 1 … 65535) is left out, told once per run
// (logged, FileNotices) and written back unchanged by every save. A stored password that
// cannot be opened costs only itself: the profile loads without it and its stored text is written
// back unchanged until a new password is typed. UI thread only; no lock.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Common/JsonValue.h"
#include "Core/Connections/Connection.h"
#include "Core/Connections/IPasswordProtector.h"

namespace vc::core::connections {

class ConnectionStore {
public:
    static constexpr std::string_view FileName = "connections.json";
    static constexpr std::string_view OriginalBackupSuffix = ".bak-original";
    static constexpr std::string_view CorruptSuffix = ".corrupt";
    static constexpr std::string_view DefaultName = "IBKR Gateway";
    static constexpr int FileVersion = 1;

    using DefaultFactory = std::function<Connection()>;

    // A null protector is an UnavailablePasswordProtector; a null factory gives DefaultConnection.
    // Loads the file.
    ConnectionStore(std::filesystem::path path, std::shared_ptr<IPasswordProtector> protector = nullptr,
                    DefaultFactory defaultFactory = nullptr);
    // Waits for the saves handed over (at most BackgroundSaves::EndWait), telling what is left.
    ~ConnectionStore();
    ConnectionStore(const ConnectionStore&) = delete;
    ConnectionStore& operator=(const ConnectionStore&) = delete;

    // "IBKR Gateway": Interactive Brokers at localhost:4002.
    static Connection DefaultConnection();

    const std::filesystem::path& Path() const noexcept { return path_; }
    const std::vector<Connection>& Connections() const noexcept { return connections_; }
    std::vector<std::string> Names() const;
    const std::string& LastUsed() const noexcept { return lastUsed_; }

    // The first profile of that name, letter case ignored.
    std::optional<Connection> Find(std::string_view name) const;
    // The last used profile when it auto-connects, else the first that auto-connects, else the
    // last used profile; none without any.
    std::optional<Connection> InitialConnection() const;
    std::optional<Connection> MarketDataProvider() const;

    // Each validates first (an ArgumentError with every message), then saves and raises Changed.
    // Update, Remove and SetMarketDataProvider raise a KeyNotFoundError for an unknown name.
    void Add(const Connection& profile);
    void Update(const std::string& oldName, const Connection& profile);
    void Remove(const std::string& name);
    void SetMarketDataProvider(const std::string& name, bool flag);
    // Remembers the profile as last used and saves when that changed; raises no Changed.
    void MarkUsed(const std::string& name);

    // Why the password of the profile is not in the file although one was typed (the protector's
    // Spanish reason: no keyring, say); none when it is stored or there is none. Such a password
    // serves for this run only.
    std::optional<std::string> PasswordNotStored(std::string_view name) const;

    // Raised after every change but MarkUsed, on the thread that made it.
    boost::signals2::signal<void()> Changed;

private:
    void Load();
    void UseDefaults();
    Connection ReadEntry(const common::JsonValue& entry);
    // Why a profile read from the file cannot be used; none when it can.
    static std::optional<std::string> Refusal(const Connection& profile);
    std::string ProtectedPasswordOf(const Connection& profile);
    void Save();

    std::filesystem::path path_;
    std::shared_ptr<IPasswordProtector> protector_;
    DefaultFactory defaultConnection_;
    std::vector<Connection> connections_;
    // Entries of the file that are not used, written back as they were.
    std::vector<std::shared_ptr<const common::JsonValue>> refusedEntries_;
    std::string lastUsed_;
    // Stored texts that the protector could not open, by profile name in lower case.
    std::map<std::string, std::string> unreadablePasswords_;
    // Typed passwords the protector refused to seal at the last save, with its reason, by profile
    // name in lower case.
    std::map<std::string, std::string> passwordsNotStored_;
    // An unusable file that could not be moved aside: saving must not replace it.
    bool unusableFileInPlace_ = false;
};

}  // namespace vc::core::connections
