// Per-user data protection on systems without the Windows service:
// XChaCha20-Poly1305 (libsodium) under a random 256-bit key that lives in a
// file only the current user can read.
//
// Key file: $XDG_CONFIG_HOME/PeakPacePC/protection.key (or
// ~/.config/PeakPacePC/protection.key), 32 bytes, mode 0600, owned by the
// user. It is created on first use, atomically: written to a temporary
// file, synced, then linked into place (a concurrent creator's key wins and
// is read back). A key file that others may read or write, that is not a
// regular file, belongs to someone else or has the wrong size is refused:
// nothing is encrypted or decrypted with it.
//
// Blob: version byte (1), 24-byte random nonce, ciphertext with its 16-byte
// tag. The additional data are the version byte followed by the entropy,
// so a blob made with other entropy, another key or altered in any byte
// fails to decrypt.
#include "platform/dataprotection.h"

#include <sodium.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr char kFolderName[] = "PeakPacePC";
constexpr char kKeyFileName[] = "protection.key";

static_assert(DataProtectionEntropy.size() == 73, "the entropy is 73 bytes");

// The key, wiped when it goes out of scope.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::string errnoText(int code)
{
    return std::strerror(code);
}

std::string homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return home;
    std::array<char, 16384> buffer{};
    struct passwd pwd;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_dir && *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

// The folder of the key file; empty when neither XDG_CONFIG_HOME nor a home
// folder is known. Relative XDG paths are ignored, as the XDG rules say.
std::string keyFolder()
{
    std::string base;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else {
        base = homeFolder();
        if (base.empty())
            return {};
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + '/' + kFolderName;
}

// Creates path and its missing parents; new folders get mode 0700.
bool makeFolder(const std::string &path, std::string &error)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + part + ": " + errnoText(errno);
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

enum class ReadResult { Ok, Missing, Failed };

// Reads the key file after checking that only its owner, the current user,
// can reach it.
ReadResult readKey(const std::string &path, Key &key, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        error = "cannot open the key file " + path + ": " + errnoText(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    ReadResult result = ReadResult::Failed;
    if (::fstat(fd, &st) != 0) {
        error = "cannot examine the key file " + path + ": " + errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "the key file " + path + " is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        error = "the key file " + path + " belongs to another user";
    } else if ((st.st_mode & 077) != 0) {
        error = "the key file " + path
            + " may be read or changed by other users; it is not used (remove it to start over"
              " with a new key, which makes earlier protected data unreadable)";
    } else if (st.st_size != off_t(kKeySize)) {
        error = "the key file " + path + " is damaged (it must hold exactly "
            + std::to_string(kKeySize) + " bytes)";
    } else {
        std::size_t got = 0;
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, key.bytes.data() + got, kKeySize - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        if (got == kKeySize)
            result = ReadResult::Ok;
        else
            error = "cannot read the key file " + path;
    }
    ::close(fd);
    return result;
}

// Creates the key file with a fresh random key. Another process may create
// it at the same time: link() never replaces an existing file, so exactly
// one key wins and everybody reads that one.
bool createKey(const std::string &folder, const std::string &path, std::string &error)
{
    Key fresh;
    randombytes_buf(fresh.bytes.data(), fresh.bytes.size());
    std::string temp = folder + "/.protection.key-XXXXXX";
    const mode_t oldMask = ::umask(077);
    const int fd = ::mkstemp(temp.data());
    ::umask(oldMask);
    if (fd < 0) {
        error = "cannot create a key file in " + folder + ": " + errnoText(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, fresh.bytes.data(), fresh.bytes.size())
        && ::fsync(fd) == 0;
    const int code = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write the key file " + temp + ": " + errnoText(code);
        return false;
    }
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (!linked && linkError != EEXIST) {
        error = "cannot create the key file " + path + ": " + errnoText(linkError);
        return false;
    }
    if (const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// The current user's key; created when create is true and none exists.
bool loadKey(Key &key, bool create, std::string &error)
{
    const std::string folder = keyFolder();
    if (folder.empty()) {
        error = "no folder for the key file (neither XDG_CONFIG_HOME nor a home folder is set)";
        return false;
    }
    const std::string path = folder + '/' + kKeyFileName;
    switch (readKey(path, key, error)) {
    case ReadResult::Ok:
        return true;
    case ReadResult::Failed:
        return false;
    case ReadResult::Missing:
        break;
    }
    if (!create) {
        error = "there is no key file " + path + " (nothing was protected for this user)";
        return false;
    }
    if (!makeFolder(folder, error) || !createKey(folder, path, error))
        return false;
    switch (readKey(path, key, error)) {
    case ReadResult::Ok:
        return true;
    case ReadResult::Missing:
        error = "the key file " + path + " vanished while it was created";
        return false;
    case ReadResult::Failed:
        break;
    }
    return false;
}

bool initSodium(std::string &error)
{
    if (sodium_init() < 0) {
        error = "the cryptography library cannot be initialised";
        return false;
    }
    return true;
}

std::array<unsigned char, 1 + DataProtectionEntropy.size()> additionalData()
{
    std::array<unsigned char, 1 + DataProtectionEntropy.size()> ad{};
    ad[0] = kVersion;
    std::memcpy(ad.data() + 1, DataProtectionEntropy.data(), DataProtectionEntropy.size());
    return ad;
}

} // namespace

bool protectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                 std::string &error)
{
    error.clear();
    std::string reason;
    if (!initSodium(reason)) {
        error = "Data protection failed: " + reason;
        return false;
    }
    if (in.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX - 1 - kNonceSize) {
        error = "Data protection failed: the data are too large";
        return false;
    }
    Key key;
    if (!loadKey(key, true, reason)) {
        error = "Data protection failed: " + reason;
        return false;
    }
    std::vector<std::uint8_t> blob(1 + kNonceSize + in.size() + kTagSize);
    blob[0] = kVersion;
    unsigned char *nonce = blob.data() + 1;
    randombytes_buf(nonce, kNonceSize);
    const auto ad = additionalData();
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + 1 + kNonceSize, &written,
                                                   in.data(), in.size(), ad.data(), ad.size(),
                                                   nullptr, nonce, key.bytes.data())
        != 0) {
        error = "Data protection failed: encryption error";
        return false;
    }
    blob.resize(1 + kNonceSize + std::size_t(written));
    out.swap(blob);
    return true;
}

bool unprotectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                   std::string &error)
{
    error.clear();
    std::string reason;
    if (!initSodium(reason)) {
        error = "Data unprotection failed: " + reason;
        return false;
    }
    if (in.size() < 1 + kNonceSize + kTagSize) {
        error = "Data unprotection failed: the data are too short to be protected data";
        return false;
    }
    if (in[0] != kVersion) {
        error = "Data unprotection failed: unknown format version " + std::to_string(in[0]);
        return false;
    }
    Key key;
    if (!loadKey(key, false, reason)) {
        error = "Data unprotection failed: " + reason;
        return false;
    }
    const unsigned char *nonce = in.data() + 1;
    const unsigned char *cipher = nonce + kNonceSize;
    const std::size_t cipherSize = in.size() - 1 - kNonceSize;
    std::vector<std::uint8_t> plain(cipherSize - kTagSize);
    const auto ad = additionalData();
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &written, nullptr, cipher,
                                                   cipherSize, ad.data(), ad.size(), nonce,
                                                   key.bytes.data())
        != 0) {
        sodium_memzero(plain.data(), plain.size());
        error = "Data unprotection failed: the data were changed or protected by another user"
                " or key";
        return false;
    }
    plain.resize(std::size_t(written));
    out.swap(plain);
    return true;
}

} // namespace platform
