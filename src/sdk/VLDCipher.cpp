/*
 * Wraps OpenSSL's EVP interface for AES-128-CBC in one routine, cipherOperation, which both
 * encrypts and decrypts, and the four public functions call it. The key and the vector are cut or
 * zero-padded to 16 bytes. The data then passes through one update call and one final call, and
 * any OpenSSL failure gives an empty optional. The string forms wrap this with UTF-8 conversion
 * and Base64.
 */
#include "VLDCipher.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kBlockSize = 16;

QByteArray first16Bytes(QByteArray bytes)
{
    // resize cuts longer input to 16 bytes or pads shorter input with zero bytes: the key text
    // "abc" becomes those three bytes followed by 13 zeros.
    bytes.resize(kBlockSize, '\0');
    return bytes;
}

} // namespace

std::optional<QByteArray> cipherOperation(const QByteArray &data, const QByteArray &key,
                                          VLDCipherOperation operation, const QString &iv)
{
    const QByteArray keyBytes = first16Bytes(key);
    const QByteArray ivBytes = first16Bytes(iv.toUtf8());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    const int encrypt = operation == VLDCipherOperation::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                          reinterpret_cast<const unsigned char *>(keyBytes.constData()),
                          reinterpret_cast<const unsigned char *>(ivBytes.constData()), encrypt) != 1)
        return std::nullopt;

    // One extra block leaves room for padding. Twenty input bytes encrypt to 16 from the update
    // and 16 from the final call, 32 in all, and exactly 16 input bytes also become 32.
    QByteArray output(data.size() + kBlockSize, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                         reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    // When decrypting, a last block whose padding does not check out, as from a wrong key, makes
    // this call fail.
    if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &finalWritten) != 1)
        return std::nullopt;
    // Trims the buffer to the bytes actually produced.
    output.resize(written + finalWritten);
    return output;
}

std::optional<QByteArray> aesEncryptData(const QByteArray &data, const QByteArray &key, const QString &iv)
{
    return cipherOperation(data, key, VLDCipherOperation::Encrypt, iv);
}

std::optional<QByteArray> aesDecryptData(const QByteArray &data, const QByteArray &key, const QString &iv)
{
    return cipherOperation(data, key, VLDCipherOperation::Decrypt, iv);
}

std::optional<QString> aesEncryptString(const QString &text, const QString &key, const QString &iv)
{
    const auto encrypted = aesEncryptData(text.toUtf8(), key.toUtf8(), iv);
    if (!encrypted)
        return std::nullopt;
    return QString::fromLatin1(encrypted->toBase64());
}

std::optional<QString> aesDecryptString(const QString &base64, const QString &key, const QString &iv)
{
    // Like a lenient Base64 reader: characters outside the alphabet are skipped.
    QByteArray cleaned;
    // For example, "QUJD\nRA==" becomes "QUJDRA==": line breaks and spaces are dropped.
    for (const QChar c : base64) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=')
            cleaned.append(char(u));
    }
    // The result is empty when the cleaned text is still not valid Base64, for example with
    // misplaced padding.
    const auto decoded = QByteArray::fromBase64Encoding(cleaned);
    if (!decoded)
        return std::nullopt;
    const auto decrypted = aesDecryptData(*decoded, key.toUtf8(), iv);
    if (!decrypted)
        return std::nullopt;
    return QString::fromUtf8(*decrypted);
}
