#include "sdk/VLDCipher.h"

#include <gtest/gtest.h>

namespace {

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt: key, IV and four blocks of plain and cipher text.
const QByteArray kKey = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QString kIv = QString::fromLatin1(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
const QByteArray kPlain = QByteArray::fromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const QByteArray kCipher = QByteArray::fromHex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");

} // namespace

TEST(Cipher, MatchesNistCbcVectorsAndPadsWithPkcs7)
{
    const auto encrypted = aesEncryptData(kPlain, kKey, kIv);
    ASSERT_TRUE(encrypted);
    // Whole blocks of input gain one block of padding; the blocks before it are NIST's.
    EXPECT_EQ(encrypted->size(), kPlain.size() + 16);
    EXPECT_EQ(encrypted->left(kCipher.size()).toHex(), kCipher.toHex());

    const auto decrypted = aesDecryptData(*encrypted, kKey, kIv);
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(*decrypted, kPlain);
}

TEST(Cipher, UsesOnlyTheFirst16BytesOfKeyAndVector)
{
    const auto shortKey = aesEncryptData("hello", kKey, kIv);
    const auto longKey = aesEncryptData("hello", kKey + "ignored tail", kIv + QStringLiteral("ignored"));
    ASSERT_TRUE(shortKey && longKey);
    EXPECT_EQ(*shortKey, *longKey);
}

TEST(Cipher, StringsRoundTripThroughBase64)
{
    const auto encrypted = aesEncryptString(QStringLiteral("Grüße, participant"), QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210"));
    ASSERT_TRUE(encrypted);
    EXPECT_FALSE(encrypted->contains(u'\n'));
    // Line breaks and other characters outside the alphabet are ignored when reading.
    QString wrapped = *encrypted;
    wrapped.insert(8, QStringLiteral("\n "));
    const auto decrypted = aesDecryptString(wrapped, QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210"));
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(*decrypted, QStringLiteral("Grüße, participant"));
}

TEST(Cipher, FailuresAnswerNothing)
{
    EXPECT_FALSE(aesDecryptData(QByteArray("not a whole block"), kKey, kIv));
    const auto encrypted = aesEncryptData("secret", kKey, kIv);
    ASSERT_TRUE(encrypted);
    // Wrong key: the padding does not check out (or, rarely, garbage comes back; never the text).
    const auto wrong = aesDecryptData(*encrypted, QByteArray(16, 'x'), kIv);
    EXPECT_TRUE(!wrong || *wrong != "secret");
}
