/*
 * Seals short texts with AES-256-GCM and opens them again, carrying the sealed bytes as prefixed
 * Base64. Both directions take the key from UserKey, which reads it from a file in the
 * configuration folder, or makes it on first need, and keeps it in a cache filled under a mutex.
 * The nonce stands before the cipher text and the tag behind it, so UnprotectSecret finds the
 * pieces by position. Trouble with the key file or while sealing throws; a sealed value that does
 * not open is logged and gives nullopt.
 */
#include "utility/crypto/SecretProtection.h"

#include "utility/files/ReplaceFile.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

std::filesystem::path ConfigHome()
{
    // A relative value is passed over, as the XDG base directory rules accept absolute paths only.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config";
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return std::filesystem::path(entry->pw_dir) / ".config";
    ThrowZqkException("Cannot find the user's configuration folder for the password key.", ENOENT);
}

std::optional<Key> ReadKeyFile(const std::filesystem::path& path)
{
    // With O_NOFOLLOW a symbolic link in the file's place makes open fail with ELOOP, which throws
    // below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only a file that does not exist gives nullopt, on which UserKey makes a new key. Other
        // failures throw, because replacing an existing key would leave everything sealed with it
        // unreadable.
        if (errno == ENOENT)
            return std::nullopt;
        // Kept first, as building the message may change errno.
        int error = errno;
        ThrowZqkException("Cannot read the password key \"" + path.string() + "\".", error);
    }
    Key key{};
    ssize_t got = read(fd, key.data(), key.size());
    close(fd);
    // Catches a failed read (-1) as well as a file shorter than 32 bytes. Neither counts as a
    // missing key, so the file is not replaced.
    if (got != static_cast<ssize_t>(key.size()))
        ThrowZqkException("The password key \"" + path.string() + "\" is damaged.", 0);
    return key;
}

// Made once per user. A crash while writing leaves no key (the file appears by rename), so the
// next start makes a fresh one and nothing was sealed with the lost one.
Key CreateKeyFile(const std::filesystem::path& path)
{
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        ThrowZqkException("Cannot make a random password key.", 0);
    std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
    if (int error = ReplaceFileContents(path, bytes, 0600))
        ThrowZqkException("Cannot write the password key \"" + path.string() + "\".", error);
    return key;
}

const Key& UserKey()
{
    static std::mutex mutex;
    static std::optional<Key> key;
    static std::filesystem::path keyPath;
    std::lock_guard lock(mutex);
    std::filesystem::path path = GetSecretKeyFolder() / "secret.key";
    // The path is compared on each call, so a changed XDG_CONFIG_HOME or HOME loads the key of the
    // new place. keyPath is set last: when reading or creating throws, the next call tries again.
    if (!key || path != keyPath) {
        key = ReadKeyFile(path);
        if (!key)
            key = CreateKeyFile(path);
        keyPath = path;
    }
    return *key;
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

std::string EncodeBase64(const std::vector<unsigned char>& bytes)
{
    // Base64 takes 4 characters for every 3 bytes begun: 29 bytes give 4 * 10 = 40. The NUL that
    // EVP_EncodeBlock adds lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                 static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text)
{
    // Base64 comes in blocks of 4 characters. Refusing the empty text also keeps the look at the
    // last two characters below within bounds.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes(3 * text.size() / 4);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: 40 characters ending in one "=" give a length
    // of 30, and taking 1 off leaves the real 29.
    std::size_t padding = (text.end()[-1] == '=') + (text.end()[-2] == '=');
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

} // namespace

std::filesystem::path GetSecretKeyFolder()
{
    std::filesystem::path folder = ConfigHome() / "Quellan" / "Pursuivo" / "4";
    std::filesystem::path partial;
    // Goes down from the root so that each parent exists before its child; a folder already there
    // reports EEXIST and keeps its mode.
    for (const auto& piece : folder) {
        partial /= piece;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            int error = errno;
            ThrowZqkException("Cannot create the folder \"" + folder.string() + "\".", error);
        }
    }
    return folder;
}

bool IsProtectedSecret(std::string_view stored)
{
    return stored.substr(0, kPrefix.size()) == kPrefix;
}

std::string ProtectSecret(std::string_view secret)
{
    if (secret.empty())
        return {};
    const Key& key = UserKey();
    // GCM does not pad, so the cipher text is as long as the secret: 8 bytes need 12 + 8 + 16 =
    // 36.
    std::vector<unsigned char> sealed(kNonceSize + secret.size() + kTagSize);
    // GCM must not see the same nonce twice under one key, so each call draws a new one, and
    // sealing a secret again gives a different text.
    if (RAND_bytes(sealed.data(), kNonceSize) != 1)
        ThrowZqkException("Cannot make a random nonce for a password.", 0);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: the tag can be fetched only after EVP_EncryptFinal_ex. The chain stops at
    // the first failure, a null context included.
    bool ok = cipher && EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                           sealed.data()) == 1 &&
              EVP_EncryptUpdate(cipher.get(), sealed.data() + kNonceSize, &length,
                                reinterpret_cast<const unsigned char*>(secret.data()),
                                static_cast<int>(secret.size())) == 1 &&
              EVP_EncryptFinal_ex(cipher.get(), sealed.data() + kNonceSize + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                  sealed.data() + kNonceSize + secret.size()) == 1;
    if (!ok)
        ThrowZqkException("Cannot protect a password.", 0);
    return std::string(kPrefix) + EncodeBase64(sealed);
}

std::optional<std::string> UnprotectSecret(std::string_view stored)
{
    if (!IsProtectedSecret(stored))
        return std::string(stored);
    auto sealed = DecodeBase64(stored.substr(kPrefix.size()));
    // Below 28 bytes there is no room for nonce and tag, and the subtraction that follows would
    // wrap around.
    if (!sealed || sealed->size() < kNonceSize + kTagSize) {
        WriteLog(LogLevel::Error, "A stored password is damaged and cannot be read.");
        return std::nullopt;
    }
    std::size_t textSize = sealed->size() - kNonceSize - kTagSize;
    std::string secret(textSize, '\0');
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag has to be set before EVP_DecryptFinal_ex, which checks it and fails for another key
    // or changed bytes. The text that EVP_DecryptUpdate wrote earlier is returned only after that
    // check. UserKey can still throw here when the key file cannot be read or made.
    bool ok = cipher && EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                                           UserKey().data(), sealed->data()) == 1 &&
              EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(secret.data()),
                                &length, sealed->data() + kNonceSize,
                                static_cast<int>(textSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                  sealed->data() + kNonceSize + textSize) == 1 &&
              EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(secret.data()) +
                                                    length, &length) == 1;
    if (!ok) {
        WriteLog(LogLevel::Error,
                 "A stored password cannot be opened with this user's key; it must be entered again.");
        return std::nullopt;
    }
    return secret;
}
