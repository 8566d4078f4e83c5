#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

/** Shared helpers of the survey and forum code that need no widgets. */
class VLDSurveyUtilities
{
public:
    /** Queues `block` on the main thread's event loop, even when called there: it runs later. */
    static void bringToMainThreadWithBlock(std::function<void()> block);
    /** Runs `block` on the main thread after `seconds`, of which only whole seconds count. */
    static void delayFor(double seconds, std::function<void()> block);

    /** "yyyy-MM-dd'T'HH:mm:ss.SSSZ" with its own offset; invalid when the text does not match. */
    static QDateTime dateFromISOString(const QString &text);
    static bool IsValidEmail(const QString &text);
    static QString stringAfterRemoveWhiteSpace(const QString &text);

    // File addresses.
    /** Asks the backend to sign a file address; the completion receives the signed address or nothing. */
    static void getSignedURLFromPFFileObjectURL(const QString &address, std::function<void(const QString &)> completion);
    /** Always false: media are loaded from the address as given. */
    static bool isParseFileURL(const QString &address);
    /** An address on a local development server (ports 1330, 1337, 4444) moved to the development backend. */
    static QString developmentAddress(const QString &address, bool onlyPort1337 = false);
    /** The development backend, or the playground when the stored "dev_environment" says so. */
    static QString devServerURLStr();
};
