// Per-user encryption of small byte arrays (the stored update settings).
//
// On Windows this is the system's data-protection service for the current
// user (CryptProtectData / CryptUnprotectData): the result can be decrypted
// only by the same user on the same machine. Other systems provide an
// equivalent per-user protection behind the same two functions, with the
// same entropy and description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Description stored with the protected data.
inline constexpr std::u16string_view DataProtectionDescription = u"AVSSD";
// Secondary entropy mixed into every protection: these 73 ASCII bytes,
// without terminator.
inline constexpr std::string_view DataProtectionEntropy =
    "5C1A7B3E-44D2-4f8a-B6E1-0A9F3C72D5E8-7D3E91B4-2C6F-4a1b-8E57-F04B6A2C9D13";

// Encrypts in into out. On failure returns false, leaves out unchanged and
// puts one line saying why into error.
bool protectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                 std::string &error);
// Decrypts what protectData produced for the same user. Never shows any
// user interface. On failure (foreign, damaged or truncated data) returns
// false, leaves out unchanged and fills error.
bool unprotectData(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                   std::string &error);

} // namespace platform
