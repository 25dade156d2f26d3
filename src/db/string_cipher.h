// KORStringCipher: enciphers short texts (a user id, a password) under a key text, so that the
// database object keeps credentials only in enciphered form.
//
// Promises:
//  - Mode 1 enciphers with an authenticated cipher (libsodium secretbox, XSalsa20-Poly1305); the
//    32-byte key is the BLAKE2b hash of the key text. Each call draws a fresh random nonce, which
//    leads the output, so the same text never enciphers to the same output twice.
//  - The output is printable: standard base64 of nonce + cipher text, without line breaks.
//  - Mode 2 deciphers such an output with the same key text. Text that was not made under that
//    key, or was changed, raises kErrCipherText; nothing half-deciphered is ever returned.
//  - Any other mode raises Invalid procedure call (5). Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

// Raised for enciphered text that cannot be read with the given key: the component's
// object-error base + 1012, next to the database layer's + 1010 and the hexadecimal reader's +
// 1011.
inline constexpr std::int32_t kErrCipherText = static_cast<std::int32_t>(0x80040000u) + 1012;

class KORStringCipher {
  public:
    static constexpr std::int32_t kEncipher = 1;
    static constexpr std::int32_t kDecipher = 2;

    KORStringCipher();
    std::string Cipher(std::string_view text, std::int32_t mode, std::string_view key) const;
};

}  // namespace kor
