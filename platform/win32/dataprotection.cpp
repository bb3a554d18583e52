/*
 * Encrypts and decrypts byte buffers with the Windows data protection API, mixing in a fixed
 * entropy so that both directions must use the same bytes. blob wraps caller buffers without
 * copying them, and take copies the API's output and then frees it with LocalFree.
 */
#include "platform/dataprotection.h"

#include "winapi.h"

#include <wincrypt.h>

#include <limits>

namespace platform {

static_assert(DataProtectionEntropy.size() == 73, "the entropy is 73 bytes");

namespace {

// The const_cast only satisfies DATA_BLOB's non-const pointer; the API reads the input and does
// not write it.
DATA_BLOB blob(const std::uint8_t *data, std::size_t size)
{
    DATA_BLOB result;
    result.cbData = DWORD(size);
    result.pbData = const_cast<BYTE *>(data);
    return result;
}

DATA_BLOB entropyBlob()
{
    return blob(reinterpret_cast<const std::uint8_t *>(DataProtectionEntropy.data()),
                DataProtectionEntropy.size());
}

// Copies the service's output into out and releases it.
void take(DATA_BLOB &output, std::vector<std::uint8_t> &out)
{
    out.assign(output.pbData, output.pbData + output.cbData);
    LocalFree(output.pbData);
}

} // namespace

bool protectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                 std::string &error)
{
    // Sizes must fit a DWORD, because blob narrows them.
    if (in.size() > std::numeric_limits<DWORD>::max()) {
        error = "Data protection failed: the data are too large";
        return false;
    }
    DATA_BLOB input = blob(in.data(), in.size());
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB output{};
    const std::wstring description(DataProtectionDescription.begin(), DataProtectionDescription.end());
    // The description is stored with the protected data; unprotectData does not ask for it back.
    if (!CryptProtectData(&input, description.c_str(), &entropy, nullptr, nullptr, 0, &output)) {
        error = "Data protection failed: " + win32::errorText(GetLastError());
        return false;
    }
    take(output, out);
    return true;
}

bool unprotectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                   std::string &error)
{
    if (in.size() > std::numeric_limits<DWORD>::max()) {
        error = "Data unprotection failed: the data are too large";
        return false;
    }
    DATA_BLOB input = blob(in.data(), in.size());
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        error = "Data unprotection failed: " + win32::errorText(GetLastError());
        return false;
    }
    take(output, out);
    return true;
}

} // namespace platform
