/*
 * Builds the JSON bodies the SDK sends to its backend, plus small helpers for timestamps, random
 * ids, screen names and debug output. Every payload builder starts from `baseDictionary`, which
 * copies the product key, device id and client key out of `VLDSDKUserDefaults`. `sessionRecord`
 * and `sessionStartBody` read the stored session segment (log, id, new flag, events), so what they
 * send depends on what the store holds when they are called. Logs go in chunks of at most
 * `maxRecordEntries` per record.
 */
#include "VLDSDKUtilities.h"

#include "VLDDeviceCredential.h"
#include "VLDLog.h"
#include "VLDSDKDataStore.h"
#include "VLDSDKUserDefaults.h"
#include "VLDSurveyUtilities.h"
#include "platform/VLDClock.h"
#include "platform/VLDDeviceInfo.h"
#include "platform/VLDPlatform.h"

#include <QMetaObject>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QtDebug>

#include <cmath>

namespace {

constexpr char kPlatformName[] = "ios";
constexpr QStringView kRandomAlphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

} // namespace

double VLDSDKUtilities::timeIntervalSince1970()
{
    // Rounds the clock's milliseconds to the nearest whole second, halves away from zero: 1500 ms
    // gives 2.0 and 1499 ms gives 1.0.
    return std::round(double(VLDPlatform::clock().now().toMSecsSinceEpoch()) / 1000.0);
}

qint64 VLDSDKUtilities::timestamp()
{
    // The value is already a whole number, so this cast drops nothing.
    return qint64(timeIntervalSince1970());
}

QString VLDSDKUtilities::randomStringWithLength(int length)
{
    QString text;
    // A zero or negative length gives an empty string without touching the generator.
    if (length <= 0)
        return text;
    text.reserve(length);
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text.append(kRandomAlphabet[random->bounded(int(kRandomAlphabet.size()))]);
    return text;
}

QString VLDSDKUtilities::screenNameFromClassName(const QString &className)
{
    QString name = className;
    // Uses whichever separator comes last. For "a.b::C", '.' is at 1 and "::" is at 3, so 3 wins.
    // When neither separator occurs, both searches give -1 and the name is kept whole.
    const qsizetype separator = std::max(name.lastIndexOf(u'.'), name.lastIndexOf(u"::"));
    if (separator >= 0)
        name = name.mid(separator + (name.at(separator) == u'.' ? 1 : 2));
    // Each '$' becomes the marker text, so "Outer$Inner" turns into "Outer_DOLLAR_REPLACED_Inner".
    name.replace(u'$', QStringLiteral("_DOLLAR_REPLACED_"));
    return name;
}

QString VLDSDKUtilities::classNameForViewController(const QObject *screen)
{
    if (!screen)
        return {};
    // The meta-object class name goes through the same stripping, so namespaced classes are
    // matched by their last component.
    return screenNameFromClassName(QString::fromLatin1(screen->metaObject()->className()));
}

bool VLDSDKUtilities::isValidScreenNameForSessionLog(const QString &name)
{
    // Built once on first call. Names are compared after `screenNameFromClassName`, so entries
    // hold bare class names.
    static const QSet<QString> neverLogged = {
        QStringLiteral("UIAlertController"),
        QStringLiteral("UIActivityViewController"),
        QStringLiteral("UISearchController"),
        QStringLiteral("_UIActivityUserDefaultsViewController"),
        QStringLiteral("CTAssetsPickerController"),
        QStringLiteral("FUICountryTableViewController"),
        QStringLiteral("SFAuthenticationViewController"),
        QStringLiteral("PUPhotoPickerHostViewController"),
        QStringLiteral("FUIPhoneVerificationViewController"),
        QStringLiteral("FUIPhoneEntryViewController"),
        QStringLiteral("CAMImagePickerCameraViewController"),
        QStringLiteral("VLDSurveyPromptViewController"),
        // The desktop's own system dialogs.
        QStringLiteral("QMessageBox"),
        QStringLiteral("QFileDialog"),
        QStringLiteral("QColorDialog"),
        QStringLiteral("QFontDialog"),
        QStringLiteral("QInputDialog"),
        QStringLiteral("QProgressDialog"),
    };
    return !neverLogged.contains(name);
}

bool VLDSDKUtilities::isValidViewControllerForSessionLog(const QObject *screen)
{
    return screen && isValidScreenNameForSessionLog(classNameForViewController(screen));
}

QDateTime VLDSDKUtilities::dateFromISOObject(const Json &value)
{
    // Anything but an object with an "iso" string ending in 'Z' gives an invalid QDateTime.
    if (!value.is_object())
        return {};
    // yyyy-MM-dd'T'HH:mm:ss.SSS'Z': only the literal Z, read as UTC whatever the local zone.
    const QString iso = vld::json::string(value, "iso");
    if (!iso.endsWith(u'Z'))
        return {};
    return VLDSurveyUtilities::dateFromISOString(iso);
}

const VLDSDKBundle &VLDSDKUtilities::currentBundle()
{
    return VLDSDKBundle::shared();
}

void VLDSDKUtilities::showLog(const QString &text)
{
    auto &store = VLDSDKDataStore::shared();
    // Prints nothing unless the data store is in debug mode.
    if (!store.debugMode())
        return;
    const QString line = QStringLiteral("VLD-IOS: %1").arg(text);
    // Only the immediately preceding line is remembered, so a repeated message is printed again
    // once another line comes between.
    if (line != store.previousLog()) {
        store.setPreviousLog(line);
        qCInfo(lcSession).noquote() << line;
    }
}

QString VLDSDKUtilities::formattedDebugMessage(const QString &message)
{
    // Wraps the message in a banner of slash lines, with the SDK name in brackets above it.
    return QStringLiteral("\n") + QString(57, u'/')
        + QStringLiteral("\n//\n// [%1]\n// %2\n//\n").arg(QStringLiteral("VELUNDRA SDK"), message)
        + QString(56, u'/') + QStringLiteral("\n");
}

void VLDSDKUtilities::writeDebugMessage(const QString &message)
{
    qCInfo(lcSession).noquote() << formattedDebugMessage(message);
}

Json VLDSDKUtilities::baseDictionary()
{
    const QString productKey = VLDSDKUserDefaults::apiKey();
    const QString deviceId = VLDSDKUserDefaults::deviceId();
    const QString clientKey = VLDSDKUserDefaults::clientKey();
    // If any one of the three identities is missing, the result is an empty object. Payloads built
    // on it then carry no identity fields at all.
    if (productKey.isEmpty() || deviceId.isEmpty() || clientKey.isEmpty())
        return Json::object();
    return Json{{"aKey", vld::json::from(productKey)},
                {"os", kPlatformName},
                {"devId", vld::json::from(deviceId)},
                {"cKey", vld::json::from(clientKey)}};
}

Json VLDSDKUtilities::basePayloadWithKey(const QString &key, const Json &data)
{
    Json payload = baseDictionary();
    // A null or discarded value leaves the key out. A key equal to a base field ("os", say)
    // overwrites that field.
    if (!data.is_null() && !data.is_discarded())
        payload[vld::json::key(key)] = data;
    return payload;
}

Json VLDSDKUtilities::basePayloadWithDictionary(const Json &fields)
{
    Json payload = baseDictionary();
    // A non-object argument adds nothing. Fields with a base field's name replace it.
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            payload[it.key()] = it.value();
    }
    return payload;
}

Json VLDSDKUtilities::ownFields(const Json &payload)
{
    Json fields = payload;
    if (fields.is_object()) {
        // Strips only the identity fields; "os" and every other field stay. A non-object payload
        // comes back unchanged.
        for (const char *identity : {"aKey", "devId", "cKey"})
            fields.erase(identity);
    }
    return fields;
}

Json VLDSDKUtilities::eventPayloadWithEventName(const QString &name, const Json &values)
{
    Json payload = baseDictionary();
    payload["type"] = "event";
    if (!name.isEmpty())
        payload["name"] = vld::json::from(name);
    if (!values.is_null() && !values.is_discarded())
        payload["values"] = values;
    // Set again after the base, so "os" is present even when `baseDictionary` returned an empty
    // object.
    payload["os"] = kPlatformName;
    // Seconds since the epoch, not milliseconds.
    payload["ts"] = timestamp();
    return payload;
}

Json VLDSDKUtilities::eventPayloadWithType(const QString &type, const QString &text)
{
    Json payload = baseDictionary();
    if (!type.isEmpty())
        payload["type"] = vld::json::from(type);
    if (!text.isEmpty())
        payload["text"] = vld::json::from(text);
    payload["os"] = kPlatformName;
    payload["ts"] = timestamp();
    return payload;
}

Json VLDSDKUtilities::errorLogPayload(const Json &errorReply)
{
    // Transport failures and Parse errors carry no "message": their "error" text says what failed.
    QString message = vld::json::string(errorReply, "message");
    if (message.isEmpty())
        message = vld::json::string(errorReply, "error");
    if (message.isEmpty())
        return nullptr;
    Json payload = basePayloadWithKey(QStringLiteral("error"), vld::json::from(message));
    payload["ts"] = timestamp();
    return payload;
}

namespace {

/** What one record carries of a log: the backend takes no more than this many entries at once. */
Json firstRecordEntries(const Json &log)
{
    // For a 25,000-entry log, only the first 10,000 entries go in this record.
    if (qsizetype(log.size()) <= VLDSDKUserDefaults::maxRecordEntries)
        return log;
    return Json(log.begin(), log.begin() + VLDSDKUserDefaults::maxRecordEntries);
}

} // namespace

Json VLDSDKUtilities::sessionRecord()
{
    Json record = baseDictionary();
    record["log"] = firstRecordEntries(VLDSDKUserDefaults::sessionLog());
    record["sId"] = vld::json::from(VLDSDKUserDefaults::sessionId());
    record["new"] = VLDSDKUserDefaults::sessionIsNew();
    const qint64 count = VLDSDKUserDefaults::sessionCount();
    // A count of zero or less, as when none was ever stored, is sent as 1.
    record["sessionCount"] = count > 0 ? count : 1;
    const Json events = VLDSDKUserDefaults::currentEvents();
    // "currentEvents" is left out when there are no events. "logDropped" appears only when entries
    // were actually dropped.
    if (!events.empty())
        record["currentEvents"] = events;
    // Entries a full log could not keep are at least counted where the research team sees them.
    if (const qsizetype dropped = VLDSDKUserDefaults::droppedLogEntries(); dropped > 0)
        record["logDropped"] = dropped;
    return record;
}

Json VLDSDKUtilities::registrationBody(const QString &clientKey, const QString &uuid)
{
    // The product key comes from the store, while the client key comes from the caller.
    Json body{{"aKey", vld::json::from(VLDSDKUserDefaults::apiKey())}, {"cKey", vld::json::from(clientKey)}, {"os", kPlatformName}};
    if (const QString deviceId = VLDSDKUserDefaults::deviceId(); !deviceId.isEmpty())
        body["devId"] = vld::json::from(deviceId);
    body["devSecret"] = vld::json::from(VLDDeviceCredential::secret());
    body["UUID"] = vld::json::from(uuid);
    return body;
}

Json VLDSDKUtilities::sessionStartBody(const QString &clientKey, const QString &uuid, bool withStoredSegment)
{
    Json body = Json::object();
    body["aKey"] = vld::json::from(VLDSDKUserDefaults::apiKey());
    body["cKey"] = vld::json::from(clientKey);
    // Without the stored segment, the log and events count as empty, so none of the "prevS…"
    // fields or "currentEvents" are sent.
    const Json previousLog = withStoredSegment ? VLDSDKUserDefaults::sessionLog() : Json::array();
    const QString previousId = VLDSDKUserDefaults::sessionId();
    // The previous segment is reported only when it has both entries and an id.
    if (!previousLog.empty() && !previousId.isEmpty()) {
        body["prevSData"] = firstRecordEntries(previousLog);
        body["prevSIsNew"] = VLDSDKUserDefaults::sessionIsNew();
        body["prevSId"] = vld::json::from(previousId);
    }
    const Json events = withStoredSegment ? VLDSDKUserDefaults::currentEvents() : Json::array();
    if (!events.empty())
        body["currentEvents"] = events;
    body["os"] = kPlatformName;
    // A version that was never stored reads as 0.
    body["viewVer"] = VLDSDKUserDefaults::viewVersion();
    body["screenVer"] = VLDSDKUserDefaults::screenVersion();

    // Optional strings are left out entirely rather than sent empty.
    const auto addWhenPresent = [&body](const char *field, const QString &value) {
        if (!value.isEmpty())
            body[field] = vld::json::from(value);
    };
    addWhenPresent("devId", VLDSDKUserDefaults::deviceId());
    body["devSecret"] = vld::json::from(VLDDeviceCredential::secret());
    body["UUID"] = vld::json::from(uuid);
    addWhenPresent("userId", VLDSDKUserDefaults::userId());
    const VLDDeviceInfo &device = VLDPlatform::deviceInfo();
    addWhenPresent("locale", device.preferredLanguage());
    addWhenPresent("timeZoneStr", device.timeZoneId());
    addWhenPresent("carrier", device.carrierName());
    addWhenPresent("deviceModel", device.hardwareModel());
    addWhenPresent("bundleId", device.applicationIdentifier());
    return body;
}
