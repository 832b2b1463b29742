#pragma once
// Passwords sealed with a key that the user's keyring keeps: one random 256-bit key per user, held
// by the Secret Service (the keyring is encrypted with the user's login and unlocked at login).
// Protect seals a password with AES-256-GCM under a fresh 96-bit nonce into
// "keyring-aes256gcm:" + Base64(nonce, cipher text, 128-bit tag); Unprotect opens it. The key
// stays in memory for the life of the object and is wiped with it.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "Core/Connections/IPasswordProtector.h"

namespace vc::core::connections {

class KeyringPasswordProtector final : public IPasswordProtector {
public:
    static constexpr std::string_view Prefix = "keyring-aes256gcm:";
    // The keyring item: its schema, attribute and label.
    static constexpr std::string_view SchemaName = "org.veltranocharts.PasswordKey";
    static constexpr std::string_view Purpose = "connections";
    static constexpr std::string_view ItemLabel = "VeltranoCharts: clave de las contraseñas de conexión";
    static constexpr std::size_t KeyBytes = 32;
    static constexpr std::size_t NonceBytes = 12;
    static constexpr std::size_t TagBytes = 16;

    using Key = std::array<unsigned char, KeyBytes>;

    // Reads the key from the user's keyring, creating and storing a new one when there is none. A
    // ProtectionUnavailableException when the keyring cannot be reached, refuses, or holds a key
    // of another form.
    static std::shared_ptr<KeyringPasswordProtector> Open();

    explicit KeyringPasswordProtector(const Key& key) : key_(key) {}
    ~KeyringPasswordProtector() override;
    KeyringPasswordProtector(const KeyringPasswordProtector&) = delete;
    KeyringPasswordProtector& operator=(const KeyringPasswordProtector&) = delete;

    std::string Protect(std::string_view clearText) override;
    // A FormatError for a text of another form, a CryptographicError when it does not open.
    std::string Unprotect(std::string_view storedText) override;

private:
    Key key_;
};

}  // namespace vc::core::connections
