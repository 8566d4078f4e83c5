#pragma once

#include "VLDExport.h"

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * AES-128-CBC with PKCS#7 padding, for hosts that want it; the SDK stores nothing enciphered.
 * The key is the first 16 bytes of the key data, the initialisation vector the first 16 bytes
 * of the UTF-8 of the vector text (both zero-padded when shorter). Every function answers
 * nothing on any failure.
 */
enum class VLDCipherOperation { Encrypt = 0, Decrypt = 1 };

std::optional<QByteArray> cipherOperation(const QByteArray &data, const QByteArray &key,
                                          VLDCipherOperation operation, const QString &iv);
VLD_EXPORT std::optional<QByteArray> aesEncryptData(const QByteArray &data, const QByteArray &key, const QString &iv);
VLD_EXPORT std::optional<QByteArray> aesDecryptData(const QByteArray &data, const QByteArray &key, const QString &iv);
/** UTF-8 of `text` encrypted with the UTF-8 of `key`, as standard Base64 without line breaks. */
VLD_EXPORT std::optional<QString> aesEncryptString(const QString &text, const QString &key, const QString &iv);
/** The inverse: Base64 (unknown characters ignored), decrypted, read as UTF-8. */
VLD_EXPORT std::optional<QString> aesDecryptString(const QString &base64, const QString &key, const QString &iv);
