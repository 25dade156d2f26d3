// The string cipher: round trips, fresh nonces, printable output, and refusal of text that was
// made under another key or changed.
#include "db/string_cipher.h"

#include <gtest/gtest.h>

#include <string>

#include "db_fixture.h"

namespace kor::testing {
namespace {

// Fixed key shared by the tests. The "another key" case differs from it only in the last
// character.
constexpr const char* kKey = "Qv7#kW2m!Rz9Lp";

// True when the text is not empty and every character is a letter, a digit, '+', '/' or '='.
// Length and the position of padding are not checked.
bool IsBase64(const std::string& text) {
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return false;
    return !text.empty();
}

TEST(StringCipher, RoundTripsAnyText) {
    const KORStringCipher cipher;
    // The texts cover empty, short, non-ASCII bytes, a NUL inside (built with an explicit length
    // of 10 so it is not cut off at the NUL) and 10000 characters.
    const std::string texts[] = {"",
                                 "sa",
                                 "Pa55-w0rd!x",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                 std::string("nul\0inside", 10),
                                 std::string(10'000, 'z')};
    for (const std::string& text : texts) {
        const std::string enciphered = cipher.Cipher(text, KORStringCipher::kEncipher, kKey);
        EXPECT_TRUE(IsBase64(enciphered)) << enciphered;
        // Texts shorter than four characters are skipped, because they could turn up in the base64
        // output by chance.
        if (text.size() >= 4) {
            EXPECT_EQ(enciphered.find(text), std::string::npos);
        }
        EXPECT_EQ(cipher.Cipher(enciphered, KORStringCipher::kDecipher, kKey), text);
    }
}

TEST(StringCipher, EachEnciphermentDrawsAFreshNonce) {
    const KORStringCipher cipher;
    const std::string a = cipher.Cipher("same", KORStringCipher::kEncipher, kKey);
    const std::string b = cipher.Cipher("same", KORStringCipher::kEncipher, kKey);
    // Equal plaintext under the same key must encipher differently each time.
    EXPECT_NE(a, b);
}

TEST(StringCipher, RefusesWhatItCannotRead) {
    const KORStringCipher cipher;
    const std::string good = cipher.Cipher("secret", KORStringCipher::kEncipher, kKey);
    std::string flipped = good;
    // The middle character becomes 'A', or 'B' if it already was 'A'. This always changes the text
    // while keeping it inside the base64 alphabet.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string text;
        std::string key;
    };
    // Every case must fail with kErrCipherText rather than return garbage, including a
    // 20-character prefix and empty input.
    const Case cases[] = {
        {"another key", good, "Qv7#kW2m!Rz9Lq"},
        {"changed text", flipped, kKey},
        {"cut short", good.substr(0, 20), kKey},
        {"not base64", "not*base64!", kKey},
        {"empty", "", kKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { cipher.Cipher(c.text, KORStringCipher::kDecipher, c.key); }),
                  kErrCipherText)
            << c.name;
    }
    // A mode of 3 is neither direction, so it gets a different error from bad cipher text.
    EXPECT_EQ(ErrorOf([&] { cipher.Cipher("x", 3, kKey); }), kw::err::InvalidProcedureCall);
}

}  // namespace
}  // namespace kor::testing
