/*
 * Seals and opens passwords with AES-256-GCM under one key that lives in the user's keyring. Open
 * must come first in practice: it fetches that key, or creates and stores it, and hands it to the
 * object, whose Protect and Unprotect then use it without going back to the keyring. Protect lays
 * out nonce, cipher text and tag in one buffer and encodes it as Base64 behind a prefix; Unprotect
 * checks the prefix and length, then takes the same layout apart. The helpers at the top convert
 * Base64, own the OpenSSL context and turn GLib errors into text.
 */
#include "Core/Connections/KeyringPasswordProtector.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Connections/FormatError.h"
#include "Core/Connections/CryptographicError.h"
#include "Core/Connections/ProtectionUnavailableException.h"

namespace vc::core::connections {

namespace {

// The item is looked up by this schema name and the "purpose" attribute together, so changing
// either makes Open miss the stored key and create another, under which older texts do not open.
// The null name ends the attribute list.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        KeyringPasswordProtector::SchemaName.data(),
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

std::string Base64(const unsigned char* data, std::size_t size) {
    // Each group of up to 3 bytes gives 4 characters: a 32-byte key makes 11 groups, so 44
    // characters. EVP_EncodeBlock also writes a NUL after them, which lands on the string's own
    // terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The bytes of a Base64 text; none (an empty optional) for a text of another form.
bool FromBase64(std::string_view text, std::vector<unsigned char>& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: the 44
    // characters of a key decode to 33 bytes, and its single '=' brings that down to 32. Without
    // this the size check in Open would refuse every key.
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return true;
}

// Frees the context on every way out of Protect and Unprotect, exceptions included. Ctx is null
// when the allocation failed, which is why both test it before use.
struct CipherContext {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(Ctx); }
};

// Takes ownership of the error and frees it, so the caller must not touch it afterwards. A null
// error or one without a message gives a generic text.
std::string GErrorText(GError* error) {
    std::string text = error && error->message ? error->message : "error desconocido";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

// OPENSSL_cleanse is used because a plain fill of memory about to be released may be optimised
// away.
KeyringPasswordProtector::~KeyringPasswordProtector() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::shared_ptr<KeyringPasswordProtector> KeyringPasswordProtector::Open() {
    const std::string purpose(Purpose);
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_sync(Schema(), nullptr, &error, "purpose", purpose.c_str(), nullptr);
    // The lookup returns null both on failure and when there is no such item; only the error tells
    // them apart. Testing it first keeps an unreachable keyring from being taken for an empty one,
    // which would lead to a new key.
    if (error)
        throw ProtectionUnavailableException("No se pudo leer la clave del llavero del sistema: " + GErrorText(error));

    Key key{};
    if (stored) {
        std::vector<unsigned char> bytes;
        // The length must be exactly 32 bytes, since the copy below fills a fixed array.
        const bool ok = FromBase64(stored, bytes) && bytes.size() == KeyBytes;
        secret_password_free(stored);
        if (ok) std::copy(bytes.begin(), bytes.end(), key.begin());
        // The decoded bytes are wiped before the validity test throws, so a key of the wrong
        // length leaves no copy here either.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        // An item that is present but unusable ends in an exception and stays in the keyring as it
        // is; it is not replaced by a new key.
        if (!ok) throw ProtectionUnavailableException("La clave guardada en el llavero del sistema no es válida");
        auto protector = std::make_shared<KeyringPasswordProtector>(key);
        // The protector holds its own copy by now, so the local one is wiped.
        OPENSSL_cleanse(key.data(), key.size());
        return protector;
    }

    // Reached only when the keyring answered and holds no item.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw ProtectionUnavailableException("No se pudo generar una clave aleatoria");
    std::string text = Base64(key.data(), key.size());
    const std::string label(ItemLabel);
    // The key is stored before any protector exists, so no password can be sealed with a key that
    // the keyring failed to keep.
    const gboolean saved = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                      nullptr, &error, "purpose", purpose.c_str(), nullptr);
    OPENSSL_cleanse(text.data(), text.size());
    // A false result may come without an error set; GErrorText copes with null.
    if (!saved || error) {
        OPENSSL_cleanse(key.data(), key.size());
        throw ProtectionUnavailableException("No se pudo guardar la clave en el llavero del sistema: " +
                                             GErrorText(error));
    }
    auto protector = std::make_shared<KeyringPasswordProtector>(key);
    OPENSSL_cleanse(key.data(), key.size());
    return protector;
}

std::string KeyringPasswordProtector::Protect(std::string_view clearText) {
    // One buffer holds nonce, cipher text and tag. GCM adds no padding, so a 5-byte password takes
    // 12 + 5 + 16 = 33 bytes, or 44 Base64 characters after the prefix.
    std::vector<unsigned char> sealed(NonceBytes + clearText.size() + TagBytes);
    unsigned char* nonce = sealed.data();
    unsigned char* cipher = sealed.data() + NonceBytes;
    unsigned char* tag = cipher + clearText.size();
    // GCM loses its protection if a nonce repeats under the same key, so each call draws a new
    // one; the same password therefore seals to a different text each time.
    if (RAND_bytes(nonce, static_cast<int>(NonceBytes)) != 1)
        throw ProtectionUnavailableException("No se pudo generar un valor aleatorio para cifrar");
    CipherContext c;
    int n = 0;
    int total = 0;
    // The steps depend on their order: cipher first, then nonce length, then key and nonce, then
    // data. The tag exists only after the final step, and the first failure skips the rest.
    const bool ok =
        c.Ctx && EVP_EncryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceBytes), nullptr) == 1 &&
        EVP_EncryptInit_ex(c.Ctx, nullptr, nullptr, key_.data(), nonce) == 1 &&
        EVP_EncryptUpdate(c.Ctx, cipher, &n, reinterpret_cast<const unsigned char*>(clearText.data()),
                          static_cast<int>(clearText.size())) == 1 &&
        (total = n, EVP_EncryptFinal_ex(c.Ctx, cipher + total, &n) == 1) &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagBytes), tag) == 1;
    if (!ok) throw ProtectionUnavailableException("No se pudo cifrar la contraseña");
    return std::string(Prefix) + Base64(sealed.data(), sealed.size());
}

std::string KeyringPasswordProtector::Unprotect(std::string_view storedText) {
    std::vector<unsigned char> sealed;
    // The prefix test must come first: for a text shorter than the prefix, the second substr would
    // throw out_of_range. The least valid content is 28 bytes, an empty password with its nonce
    // and tag.
    if (storedText.substr(0, Prefix.size()) != Prefix || !FromBase64(storedText.substr(Prefix.size()), sealed) ||
        sealed.size() < NonceBytes + TagBytes)
        throw FormatError("La contraseña guardada no tiene el formato del llavero");
    const std::size_t size = sealed.size() - NonceBytes - TagBytes;
    const unsigned char* nonce = sealed.data();
    const unsigned char* cipher = nonce + NonceBytes;
    std::array<unsigned char, TagBytes> tag{};
    std::copy(cipher + size, cipher + size + TagBytes, tag.begin());
    std::string clear(size, '\0');
    CipherContext c;
    int n = 0;
    // The expected tag has to be set before the final call, because that is where GCM compares it;
    // another key or a changed byte makes that call fail.
    const bool ok =
        c.Ctx && EVP_DecryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceBytes), nullptr) == 1 &&
        EVP_DecryptInit_ex(c.Ctx, nullptr, nullptr, key_.data(), nonce) == 1 &&
        EVP_DecryptUpdate(c.Ctx, reinterpret_cast<unsigned char*>(clear.data()), &n, cipher,
                          static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(c.Ctx, reinterpret_cast<unsigned char*>(clear.data()) + n, &n) == 1;
    if (!ok) {
        // Decryption has already written bytes into the buffer before the tag was checked, so they
        // are wiped and never returned.
        OPENSSL_cleanse(clear.data(), clear.size());
        throw CryptographicError("La contraseña guardada no se puede descifrar con la clave de este llavero");
    }
    return clear;
}

}  // namespace vc::core::connections
