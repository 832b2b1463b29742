/*
 * Keeps the connection profiles in memory and mirrors them to a JSON file. The constructor loads
 * the file, or falls back to the default profile when it is missing or unusable. Add, Update and
 * Remove change the list, then call Save, which rewrites the whole document and hands it to
 * BackgroundSaves, and finally raise Changed. What loading could not use, refused entries and
 * passwords that did not open, is held beside the list so that Save can write it back. The
 * password maps are keyed by lower-case name, so a rename or removal must keep them in step.
 */
#include "Core/Connections/ConnectionStore.h"

#include "Core/Common/BackgroundSaves.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/StoredValues.h"
#include "Core/Connections/FormatError.h"
#include "Core/Common/JsonCodec.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/Text.h"
#include "Core/Connections/ConnectionKinds.h"
#include "Core/Connections/ConnectionRules.h"
#include "Core/Connections/CryptographicError.h"
#include "Core/Connections/ProtectionUnavailableException.h"
#include "Core/Connections/UnavailablePasswordProtector.h"

namespace fs = std::filesystem;

namespace vc::core::connections {

using common::AppLog;
using common::JsonValue;
using common::Text;

namespace {

// Both password maps must be reached through this key, so that names differing only in ASCII
// letter case share an entry.
std::string Key(std::string_view name) { return Text::ToLowerAscii(name); }

// A member that may be missing or null; present and of another kind is an error of the file.
const JsonValue* Member(const JsonValue& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A missing or null member gives an empty text unless it is required; a value that is not a text
// throws either way.
std::string TextOf(const JsonValue& object, const char* key, bool required = false) {
    const JsonValue* value = Member(object, key);
    if (!value) {
        if (required) throw common::KeyNotFoundError(std::string("Falta \"") + key + "\"");
        return {};
    }
    const std::string* text = common::json_detail::AsString(*value);
    if (!text) throw common::InvalidOperationError(std::string("\"") + key + "\" no es un texto");
    return *text;
}

// Missing and null both read as 0, so a caller that must tell them from a stored 0 has to ask
// Member first.
std::int32_t IntegerOf(const JsonValue& object, const char* key) {
    const JsonValue* value = Member(object, key);
    if (!value) return 0;
    const std::optional<std::int32_t> number = common::json_detail::AsInt32(*value);
    if (!number) throw common::InvalidOperationError(std::string("\"") + key + "\" no es un entero");
    return *number;
}

bool BooleanOf(const JsonValue& object, const char* key) {
    const JsonValue* value = Member(object, key);
    if (!value) return false;
    const std::optional<bool> flag = common::json_detail::AsBoolean(*value);
    if (!flag) throw common::InvalidOperationError(std::string("\"") + key + "\" no es verdadero ni falso");
    return *flag;
}

}  // namespace

ConnectionStore::ConnectionStore(fs::path path, std::shared_ptr<IPasswordProtector> protector,
                                 DefaultFactory defaultFactory)
    : path_(std::move(path)),
      protector_(protector ? std::move(protector) : std::make_shared<UnavailablePasswordProtector>()),
      defaultConnection_(defaultFactory ? std::move(defaultFactory) : DefaultFactory(DefaultConnection)) {
    // Runs after the members are set because Load uses both the protector and the default factory,
    // and may already save.
    Load();
}

Connection ConnectionStore::DefaultConnection() {
    Connection c;
    c.Name = std::string(DefaultName);
    c.Kind = ConnectionKind::Ibkr;
    c.Host = "localhost";
    c.Port = 4002;
    return c;
}

std::vector<std::string> ConnectionStore::Names() const {
    std::vector<std::string> names;
    for (const Connection& c : connections_) names.push_back(c.Name);
    return names;
}

std::optional<Connection> ConnectionStore::Find(std::string_view name) const {
    for (const Connection& c : connections_)
        if (Text::EqualsIgnoreCase(c.Name, name)) return c;
    return std::nullopt;
}

std::optional<Connection> ConnectionStore::InitialConnection() const {
    // Empty when the last used name matches no loaded profile, for instance because its entry was
    // refused; the auto-connect search then decides alone.
    const std::optional<Connection> last = Find(lastUsed_);
    if (last && last->AutoConnect) return last;
    for (const Connection& c : connections_)
        if (c.AutoConnect) return c;
    return last;
}

std::optional<Connection> ConnectionStore::MarketDataProvider() const {
    // Add and Update leave at most one profile flagged, but Load takes the flags as the file has
    // them; with several, the first in the list wins.
    for (const Connection& c : connections_)
        if (c.MarketDataProvider) return c;
    return std::nullopt;
}

void ConnectionStore::Add(const Connection& profile) {
    // Validation comes before any change, so a refused profile leaves the list and the other
    // profiles' provider flags untouched.
    ConnectionRules::ThrowIfInvalid(profile, Names());
    if (profile.MarketDataProvider)
        for (Connection& c : connections_) c.MarketDataProvider = false;
    Connection copy = profile;
    copy.Name = std::string(Text::Trim(profile.Name));
    connections_.push_back(std::move(copy));
    Save();
    Changed();
}

void ConnectionStore::Update(const std::string& oldName, const Connection& profile) {
    // The match is exact, letter case included, unlike Find.
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&](const Connection& c) { return c.Name == oldName; });
    if (it == connections_.end()) throw common::KeyNotFoundError("No existe la conexión «" + oldName + "»");
    // The profile's own old name is left out, or saving it under an unchanged name would be
    // refused as a duplicate.
    std::vector<std::string> others;
    for (const Connection& c : connections_)
        if (c.Name != oldName) others.push_back(c.Name);
    ConnectionRules::ThrowIfInvalid(profile, others);
    const std::size_t index = static_cast<std::size_t>(it - connections_.begin());
    // A new provider takes the flag from every other profile; a profile without the flag leaves
    // the others as they are.
    if (profile.MarketDataProvider)
        for (Connection& c : connections_) c.MarketDataProvider = false;
    Connection copy = profile;
    copy.Name = std::string(Text::Trim(profile.Name));
    // The kept password text is filed by name, so a rename has to move it, or drop it when a new
    // password was typed. The old key is erased before the new one is written because a change of
    // case only, \"Gate\" to \"gate\", gives the same key twice.
    if (copy.Name != oldName) {
        const auto kept = unreadablePasswords_.find(Key(oldName));
        if (kept != unreadablePasswords_.end()) {
            std::string stored = std::move(kept->second);
            unreadablePasswords_.erase(kept);
            if (copy.Password.empty()) unreadablePasswords_[Key(copy.Name)] = std::move(stored);
        }
    }
    // The last used mark follows the rename. This must precede the move below, which empties copy.
    if (lastUsed_ == oldName) lastUsed_ = copy.Name;
    connections_[index] = std::move(copy);
    Save();
    Changed();
}

void ConnectionStore::Remove(const std::string& name) {
    const auto removed = std::remove_if(connections_.begin(), connections_.end(),
                                        [&](const Connection& c) { return c.Name == name; });
    if (removed == connections_.end()) throw common::KeyNotFoundError("No existe la conexión «" + name + "»");
    connections_.erase(removed, connections_.end());
    // Otherwise a later profile of the same name, saved without a password, would inherit this
    // one's stored text.
    unreadablePasswords_.erase(Key(name));
    // The mark passes to the first remaining profile, or becomes empty when none is left.
    if (lastUsed_ == name) lastUsed_ = connections_.empty() ? std::string() : connections_.front().Name;
    Save();
    Changed();
}

void ConnectionStore::SetMarketDataProvider(const std::string& name, bool flag) {
    std::optional<Connection> profile = Find(name);
    if (!profile) throw common::KeyNotFoundError("No existe la conexión «" + name + "»");
    // Find ignores letter case but Update does not, so the stored spelling is passed on. Going
    // through Update also means the whole profile is validated again, not just the flag.
    const std::string oldName = profile->Name;
    profile->MarketDataProvider = flag;
    Update(oldName, *profile);
}

void ConnectionStore::MarkUsed(const std::string& name) {
    // Skips a needless write when the same profile is used again. The name is not checked against
    // the list.
    if (lastUsed_ == name) return;
    lastUsed_ = name;
    Save();
}

// Changes memory only; the caller decides whether the file may be written.
void ConnectionStore::UseDefaults() {
    connections_.clear();
    Connection profile = defaultConnection_();
    lastUsed_ = profile.Name;
    connections_.push_back(std::move(profile));
}

std::optional<std::string> ConnectionStore::Refusal(const Connection& profile) {
    // Lighter than ConnectionRules::Validate: only the port can keep a stored profile out. An Ibkr
    // entry without a port reads as 0 and is refused, while the port of other kinds is ignored.
    if (profile.Kind == ConnectionKind::Ibkr && (profile.Port < 1 || profile.Port > 65535))
        return fmt::format("el puerto {} no está entre 1 y 65535", profile.Port);
    return std::nullopt;
}

void ConnectionStore::Load() {
    connections_.clear();
    refusedEntries_.clear();
    lastUsed_.clear();
    unreadablePasswords_.clear();
    // A save not in the file yet (waiting, being written, or failed) is read in its place.
    const std::optional<std::string> unwritten = common::BackgroundSaves::Unwritten(path_);
    std::error_code ec;
    // Only a file known to be absent counts as a first start. When the check itself fails, ec is
    // set and the error is thrown inside the try below, which leads to the unusable-file path.
    if (!unwritten && !fs::exists(path_, ec) && !ec) {
        UseDefaults();
        Save();
        return;
    }
    try {
        if (ec) throw common::Error("No se pudo comprobar \"" + path_.string() + "\": " + ec.message());
        // "connections" twice: the last list would drop the profiles of the others.
        const common::JsonFile::Rules rules{.HoldsRecords = [](const common::JsonDocument::MemberPath& member) {
            return member == common::JsonDocument::MemberPath{"connections"};
        }};
        const JsonValue root = common::JsonFile::Parse(
            path_, unwritten ? *unwritten : common::AtomicFile::ReadText(path_, common::JsonFile::DefaultMaxBytes), rules);
        if (!root.is_object()) throw common::InvalidOperationError("La raíz no es un objeto");
        // An object of other members only is another document, not an empty list of connections.
        if (!root.empty() && !root.contains("connections") && !root.contains("last_used") && !root.contains("version"))
            throw common::InvalidOperationError("El contenido no tiene la forma esperada");
        lastUsed_ = TextOf(root, "last_used");
        if (const JsonValue* list = Member(root, "connections")) {
            if (!list->is_array()) throw common::InvalidOperationError("\"connections\" no es una lista");
            for (const JsonValue& entry : *list) {
                // An exception from ReadEntry, such as for an unknown kind or a port that is not
                // an integer, gives up the whole file, whereas a refusal below costs only this
                // entry.
                Connection profile = ReadEntry(entry);
                if (const std::optional<std::string> refused = Refusal(profile)) {
                    common::StoredValues::Tell(path_, fmt::format("la conexión «{}» no se carga: {}; se conserva en "
                                                                  "el fichero sin usarla.",
                                                                  profile.Name, *refused));
                    // The raw JSON is kept rather than the parsed profile, so members this class
                    // does not know survive the next save.
                    refusedEntries_.push_back(std::make_shared<const JsonValue>(entry));
                    // ReadEntry may have just filed this entry's password text; the raw entry
                    // already carries it.
                    unreadablePasswords_.erase(Key(profile.Name));
                    continue;
                }
                connections_.push_back(std::move(profile));
            }
        }
        return;
    } catch (...) {
        AppLog::Error("El fichero de conexiones " + path_.string() + " está corrupto; se aparta y se parte de cero",
                      std::current_exception());
    }
    // The failure can come midway: with a bad third entry, the first two are already in the list.
    // Everything read is dropped so that defaults do not mix with leftovers.
    connections_.clear();
    refusedEntries_.clear();
    lastUsed_.clear();
    unreadablePasswords_.clear();
    try {
        common::AtomicFile::KeepCorruptAside(path_);
    } catch (...) {
        AppLog::Error("No se pudo apartar el fichero de conexiones corrupto", std::current_exception());
        // The store still works in memory; Save sees this flag and tries again to move the file
        // before writing.
        unusableFileInPlace_ = true;
    }
    UseDefaults();
    // Skipped while the bad file is in place, since Save would repeat the move that has just
    // failed, and its exception would leave the constructor.
    if (!unusableFileInPlace_) Save();
}

Connection ConnectionStore::ReadEntry(const JsonValue& entry) {
    if (!entry.is_object()) throw common::InvalidOperationError("Una conexión no es un objeto");
    Connection c;
    c.Name = TextOf(entry, "name", true);
    c.Kind = ConnectionKinds::Parse(TextOf(entry, "kind", true));
    c.Host = TextOf(entry, "host");
    c.Port = IntegerOf(entry, "port");
    // IntegerOf alone would turn a missing id into 0; the test keeps it unset, so ClientIdOf can
    // supply the saved one.
    if (Member(entry, "client_id")) c.ClientId = IntegerOf(entry, "client_id");
    c.RithmicGatewayName = TextOf(entry, "rithmic_gateway_name");
    c.RithmicUrl = TextOf(entry, "rithmic_url");
    c.RithmicSystem = TextOf(entry, "rithmic_system");
    c.RithmicUser = TextOf(entry, "rithmic_user");
    c.AutoConnect = BooleanOf(entry, "auto_connect");
    c.MarketDataProvider = BooleanOf(entry, "market_data_provider");
    // No password is stored when this is empty, and the protector is not called.
    const std::string stored = TextOf(entry, "password_protected");
    if (!stored.empty()) {
        std::exception_ptr failure;
        // These three failures cost only the password. Another exception type passes through to
        // Load, which then treats the file as unusable.
        try {
            c.Password = protector_->Unprotect(stored);
        } catch (const ProtectionUnavailableException&) {
            failure = std::current_exception();
        } catch (const FormatError&) {
            failure = std::current_exception();
        } catch (const CryptographicError&) {
            failure = std::current_exception();
        }
        if (failure) {
            AppLog::Warning("No se pudo descifrar la contraseña de «" + c.Name + "»; habrá que volver a introducirla",
                            failure);
            // Kept exactly as stored, so ProtectedPasswordOf can write it back while the profile's
            // password stays empty.
            unreadablePasswords_[Key(c.Name)] = stored;
        }
    }
    return c;
}

std::string ConnectionStore::ProtectedPasswordOf(const Connection& profile) {
    // An empty password means either that none was entered or that the stored one did not open;
    // the map tells them apart, and the second case returns the old text.
    if (profile.Password.empty()) {
        const auto kept = unreadablePasswords_.find(Key(profile.Name));
        return kept != unreadablePasswords_.end() ? kept->second : std::string();
    }
    try {
        return protector_->Protect(profile.Password);
    } catch (const ProtectionUnavailableException& e) {
        // Returning an empty text lets the rest of the profile be saved; the reason stays
        // available through PasswordNotStored.
        passwordsNotStored_[Key(profile.Name)] = e.what();
        AppLog::Warning("La contraseña de «" + profile.Name + "» no se pudo cifrar y NO se guarda",
                        std::current_exception());
        return {};
    }
}

std::optional<std::string> ConnectionStore::PasswordNotStored(std::string_view name) const {
    const auto it = passwordsNotStored_.find(Key(name));
    if (it == passwordsNotStored_.end()) return std::nullopt;
    return it->second;
}

void ConnectionStore::Save() {
    // If the move throws, the flag stays set and nothing is handed over, so the next save tries
    // again.
    if (unusableFileInPlace_) {
        // The unusable file must not be replaced before it is set aside.
        common::AtomicFile::KeepCorruptAside(path_);
        unusableFileInPlace_ = false;
    }
    // Must come before the loop, where ProtectedPasswordOf fills the map again; reasons from an
    // earlier save would otherwise outlive their cause.
    passwordsNotStored_.clear();
    common::JsonWriter w(common::JsonLayout::Indented, common::JsonEscaping::Relaxed);
    w.BeginObject();
    w.Key("version");
    w.Integer(FileVersion);
    w.Key("last_used");
    w.String(lastUsed_);
    w.Key("connections");
    w.BeginArray();
    for (const Connection& c : connections_) {
        w.BeginObject();
        w.Key("name");
        w.String(c.Name);
        w.Key("kind");
        w.String(ConnectionKinds::ToJson(c.Kind));
        w.Key("host");
        w.String(c.Host);
        w.Key("port");
        w.Integer(c.Port);
        // Written only when the profile has its own id, so that loading finds it unset again
        // rather than 0.
        if (c.ClientId) {
            w.Key("client_id");
            w.Integer(*c.ClientId);
        }
        w.Key("rithmic_gateway_name");
        w.String(c.RithmicGatewayName);
        w.Key("rithmic_url");
        w.String(c.RithmicUrl);
        w.Key("rithmic_system");
        w.String(c.RithmicSystem);
        w.Key("rithmic_user");
        w.String(c.RithmicUser);
        w.Key("auto_connect");
        w.Boolean(c.AutoConnect);
        w.Key("market_data_provider");
        w.Boolean(c.MarketDataProvider);
        w.Key("password_protected");
        w.String(ProtectedPasswordOf(c));
        w.EndObject();
    }
    // Refused entries go after the profiles in use, so one that stood first in the file moves to
    // the end at the next save.
    for (const std::shared_ptr<const JsonValue>& entry : refusedEntries_) w.Value(*entry);
    w.EndArray();
    w.EndObject();
    // The document is complete before it is handed over, so later changes to the list cannot reach
    // this write.
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true},
                                  "las conexiones", w.Take());
}

// Save only hands its text over, so the last change may still be waiting when the store goes away.
ConnectionStore::~ConnectionStore() { common::BackgroundSaves::Finish(path_); }

}  // namespace vc::core::connections
