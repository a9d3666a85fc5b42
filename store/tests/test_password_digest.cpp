#include <gtest/gtest.h>
#include <sodium.h>

#include "store/password_digest.h"
#include "store/tests/hex_bytes.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;

TEST(PasswordDigestTest, SameTextAndIdGiveTheSameDigestWhateverTheCase) {
    const auto digest = password_digest(kUser, "Secret");
    ASSERT_TRUE(digest);
    EXPECT_EQ(password_digest(kUser, "Secret"), digest);
    EXPECT_TRUE(password_matches(*digest, kUser, "sEcReT"));
    EXPECT_TRUE(password_matches(*digest, kUser, "SECRET"));
    EXPECT_FALSE(password_matches(*digest, kUser, "Secret "));
    EXPECT_FALSE(password_matches(*digest, kUser, ""));
    // Non-ASCII letters fold too.
    const auto accented = password_digest(kUser, "caf\xc3\xa9");
    ASSERT_TRUE(accented);
    EXPECT_TRUE(password_matches(*accented, kUser, "CAF\xc3\x89"));
    // Bytes that are not UTF-8 are kept apart, not merged into one replacement character.
    EXPECT_EQ(fold_password("ab\xff"), "AB\xff");
    EXPECT_NE(fold_password("\xfe"), fold_password("\xff"));
}

TEST(PasswordDigestTest, SaltComesFromTheId) {
    const auto a = password_digest(kUser, "");
    const auto b = password_digest(0x40000006, "");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);  // the same empty password does not show as the same digest
    EXPECT_NE(*a, PasswordDigest{});
    EXPECT_TRUE(password_matches(*a, kUser, ""));
}

TEST(PasswordDigestTest, IsArgon2idOfTheFoldedTextWithTheIdsSalt) {
    // The salt is BLAKE2b-128 of "Varnola password salt" and the id's four bytes,
    // little-endian; for 0x40000005 that is the value below.
    const auto salt = testing::hex_bytes("9e26cdf6fd60eb764dc07e275955cfba");
    ASSERT_EQ(sodium_init() >= 0, true);
    PasswordDigest direct{};
    ASSERT_EQ(crypto_pwhash(direct.data(), direct.size(), "SECRET", 6, salt.data(), 2,
                            size_t{16} << 20, crypto_pwhash_ALG_ARGON2ID13),
              0);
    const auto digest = password_digest(kUser, "secret");
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, direct);
    // Pinned so that a change of costs, salt or folding cannot pass unnoticed: it would
    // lock every user out of every existing calendar.
    EXPECT_EQ(testing::to_hex(*digest), "59b0fc995f8fc2afcfcfa455eebe88921640ddbb");
}

}  // namespace
}  // namespace varnola
