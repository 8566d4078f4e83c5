#pragma once

#include "VLDJson.h"
#include "VLDSDKBundle.h"

#include <QDateTime>
#include <QString>

class QObject;

/** Small shared facts and conversions of the SDK, and the bodies of its usage records. */
class VLDSDKUtilities
{
public:
    /** Now, in seconds since 1970, rounded to the nearest whole second. */
    static double timeIntervalSince1970();
    /** Now as a whole number of seconds since 1970, for "ts" fields and log entries. */
    static qint64 timestamp();
    /** `length` characters drawn uniformly from [a-zA-Z0-9]; empty for 0 or less. */
    static QString randomStringWithLength(int length);

    /** The screen name of an object: its class name after the last "." or "::", "$" spelled out. */
    static QString classNameForViewController(const QObject *screen);
    static QString screenNameFromClassName(const QString &className);
    /** False for the system and SDK screens that are never logged. */
    static bool isValidViewControllerForSessionLog(const QObject *screen);
    static bool isValidScreenNameForSessionLog(const QString &name);

    /** A Parse date ({"__type": "Date", "iso": ...}) in UTC; an invalid date for anything else. */
    static QDateTime dateFromISOObject(const Json &value);

    /** What ships inside the SDK: its own version (not the host's) and its string table. */
    static const VLDSDKBundle &currentBundle();

    /** Keeps "VLD-IOS: text" as the data store's previous log line, in debug mode only. */
    static void showLog(const QString &text);
    /** The framed banner line the SDK writes to the system log. */
    static QString formattedDebugMessage(const QString &message);
    /** Writes the banner for `message` to the system log. */
    static void writeDebugMessage(const QString &message);

    // Bodies of the usage records.
    /** {"aKey", "os", "devId", "cKey"} once all three keys are stored, otherwise {}. */
    static Json baseDictionary();
    static Json basePayloadWithKey(const QString &key, const Json &data);
    static Json basePayloadWithDictionary(const Json &fields);
    /** A payload without the identity of the base dictionary ("aKey", "devId", "cKey"): what a call adds to it. */
    static Json ownFields(const Json &payload);
    static Json eventPayloadWithEventName(const QString &name, const Json &values = nullptr);
    static Json eventPayloadWithType(const QString &type, const QString &text);
    /**
     * The "errorLog" body for a failed call's error reply: base + "error" = the reply's "message",
     * else its "error" text, and "ts"; null when the reply carries neither.
     */
    static Json errorLogPayload(const Json &errorReply);
    /** The "logSession" body for the stored segment. */
    static Json sessionRecord();
    /**
     * The "setSDKUser" body for a session start with `clientKey`; with `withStoredSegment`, the
     * stored segment (of an earlier run) travels in it as the previous session.
     */
    static Json sessionStartBody(const QString &clientKey, const QString &uuid, bool withStoredSegment);
    /** A registration that only renews the installation's credential: its keys, device id, secret and UUID. */
    static Json registrationBody(const QString &clientKey, const QString &uuid);
};
