/*
 * Enciphers and deciphers short texts with libsodium's secretbox. The key text is hashed into a
 * secretbox key. Enciphered output is the base64 of the nonce followed by the authenticated box,
 * and deciphering reverses this. Deciphering raises kErrCipherText when the base64 is bad, too
 * short or fails authentication. The constructor initialises libsodium, which Cipher needs first.
 */
#include "db/string_cipher.h"

#include <sodium.h>

#include <array>
#include <vector>

#include "platform/automation/error.h"

namespace kor {
namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// A key text of any length hashes to exactly crypto_secretbox_KEYBYTES bytes.
std::array<unsigned char, crypto_secretbox_KEYBYTES> DeriveKey(std::string_view key) {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    return out;
}

[[noreturn]] void Unreadable() {
    kw::Raise(kErrCipherText, "KORStringCipher",
              "The enciphered text cannot be read with this key.");
}

}  // namespace

KORStringCipher::KORStringCipher() {
    if (sodium_init() < 0) kw::Raise(kw::err::OutOfMemory, "KORStringCipher", "libsodium failed");
}

std::string KORStringCipher::Cipher(std::string_view text, std::int32_t mode,
                                    std::string_view key) const {
    auto k = DeriveKey(key);
    if (mode == kEncipher) {
        // The layout is nonce, MAC, then ciphertext. A 10-byte text gives 24 + 16 + 10 = 50 bytes,
        // which become 68 base64 characters.
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                       text.size());
        unsigned char* nonce = box.data();
        // A fresh random nonce on each call means the same text and key give a different output
        // every time.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                              nonce, k.data());
        sodium_memzero(k.data(), k.size());
        std::string out(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
        sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), kBase64);
        out.resize(out.size() - 1);  // the encoder's terminating NUL
        return out;
    }
    // Any mode other than the two known ones raises InvalidProcedureCall.
    if (mode != kDecipher) kw::Raise(kw::err::InvalidProcedureCall, "KORStringCipher");

    // Decoded bytes never outnumber the base64 characters, so the text's length bounds the buffer.
    std::vector<unsigned char> box(text.size());
    std::size_t length = 0;
    // No characters are ignored, so whitespace inside the text makes it unreadable. Fewer than
    // nonce plus MAC bytes (24 + 16 = 40) cannot hold a box.
    if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, kBase64) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        sodium_memzero(k.data(), k.size());
        Unreadable();
    }
    // The clear text is the decoded length minus those 40 bytes.
    std::string clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clear.data()), box.data() + crypto_secretbox_NONCEBYTES,
        length - crypto_secretbox_NONCEBYTES, box.data(), k.data());
    sodium_memzero(k.data(), k.size());
    // Authentication fails for a wrong key or for altered text; the key was wiped on both paths
    // before the raise.
    if (rc != 0) Unreadable();
    return clear;
}

}  // namespace kor
