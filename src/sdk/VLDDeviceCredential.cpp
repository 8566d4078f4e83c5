/*
 * Keeps the installation's secret and session token as one JSON object in a file beside the
 * settings file. Every read goes through readCredential, which serves a per-process cache keyed by
 * the file's path. Each change reads the whole object, edits one member and writes the object back
 * whole; the cache follows a write only once it has committed.
 */
#include "VLDDeviceCredential.h"

#include "VLDJson.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

namespace {

// Filled as eight 32-bit words; Base64url without padding makes 43 characters of them.
constexpr int kSecretBytes = 32;

QString credentialPath()
{
    return QSettings().fileName() + QStringLiteral(".vld-credential");
}

/** The file as last read or written, so that a call's headers cost no read of the storage device. */
struct CachedCredential
{
    QString path;
    Json value;
};

CachedCredential &cache()
{
    static CachedCredential cached;
    return cached;
}

Json readCredential()
{
    const QString path = credentialPath();
    // A different settings path misses the cache and reads the file again.
    if (cache().path == path)
        return cache().value;
    QFile file(path);
    // A missing or unreadable file, non-JSON bytes or a stored non-object all read as an empty
    // object, so the next secret() makes a new secret.
    Json stored = file.open(QIODevice::ReadOnly) ? vld::json::parse(file.readAll()) : Json::object();
    if (!stored.is_object())
        stored = Json::object();
    cache() = {path, stored};
    return stored;
}

/** Written whole, owner-only from the first byte: the file is never readable by others, not even half-written. */
void writeCredential(const Json &credential)
{
    QSaveFile file(credentialPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(vld::json::compact(credential));
    // On a failed commit the cache keeps the old contents, so later reads still see what the file
    // holds.
    if (file.commit())
        cache() = {credentialPath(), credential};
}

QString newSecret()
{
    QByteArray bytes(kSecretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kSecretBytes / int(sizeof(quint32)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString VLDDeviceCredential::secret()
{
    Json credential = readCredential();
    QString secret = vld::json::string(credential, "secret");
    // An empty stored secret counts as none. If the write then fails, this call still returns the
    // new secret, but the next call makes another.
    if (secret.isEmpty()) {
        secret = newSecret();
        credential["secret"] = vld::json::from(secret);
        writeCredential(credential);
    }
    return secret;
}

QString VLDDeviceCredential::sessionToken()
{
    return vld::json::string(readCredential(), "sessionToken");
}

void VLDDeviceCredential::setSessionToken(const QString &token)
{
    Json credential = readCredential();
    // An unchanged token is not written again, so a repeated registration costs no write.
    if (vld::json::string(credential, "sessionToken") == token)
        return;
    credential["sessionToken"] = vld::json::from(token);
    writeCredential(credential);
}

void VLDDeviceCredential::clearSessionToken()
{
    Json credential = readCredential();
    if (!vld::json::has(credential, "sessionToken"))
        return;
    credential.erase("sessionToken");
    writeCredential(credential);
}

void VLDDeviceCredential::reset()
{
    QFile::remove(credentialPath());
    // With the cache emptied, the next read finds no file and starts from an empty object.
    cache() = {};
}
