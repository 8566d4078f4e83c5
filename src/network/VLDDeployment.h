#pragma once

#include <QString>
#include <QUrl>

/**
 * Deployment values: where the backends are and how the SDK identifies itself to them.
 * Each has a built-in default; the environment (VLD_* variables, read once) overrides the
 * defaults, and a host may override everything with `setCurrent` before initialising the SDK.
 */
struct VLDDeployment
{
    /** Parse application id and REST key of the SDK's backend. */
    QString parseAppId = QStringLiteral("Rb7Tq2KxLm9VcW4nPz3H");
    QString restApiKey = QStringLiteral("Gd5Jh8QsYt1XfM6kNa2E");
    /** The key pairs handed out by `VLDNetworkManager::parseKey` for the maker's own and other apps. */
    QString makerAppId = QStringLiteral("aslFVLJDfr75");
    QString makerRestKey = QStringLiteral("zztIHWVjt9");
    QString hostAppId = QStringLiteral("Lp4Wc9ZrBv3TnK7qXs1J");
    QString hostRestKey = QStringLiteral("Uy6Fm2HdQg8RbC5wVt9L");
    /** Host identifiers starting with this prefix belong to the maker and talk to the development server. */
    QString makerBundlePrefix = QStringLiteral("com.velundra.");
    /** Server roots (without "/parse/"). */
    QUrl productionServer = QUrl(QStringLiteral("https://127.0.0.1:1337"));
    QUrl developmentServer = QUrl(QStringLiteral("http://127.0.0.1:1337"));
    QUrl playgroundServer = QUrl(QStringLiteral("http://127.0.0.1:1338"));
    /** When set, every SDK call goes here ("http://host:port/parse/"), whatever the host identifier. */
    QUrl serverOverride;
    /**
     * The survey and forum server (picture uploads, recorded answers, the forum): its root
     * ("http://host:port/"; an address ending in "/parse/" is taken as that root's Parse mount).
     * Unset in the SDK, so those calls stay on the device and report "No connetion".
     */
    QUrl surveyServer;
    /** The Parse application id and REST key the survey server requires. */
    QString surveyParseAppId = QStringLiteral("ownApp7");
    QString surveyParseRestKey = QStringLiteral("aslFVLJDfr75");
    /** The clock-and-region probe's two addresses (plain text files on a content-delivery network). */
    QUrl firstProbe = QUrl(QStringLiteral("http://127.0.0.1:1337/probe/first.txt"));
    QUrl secondProbe = QUrl(QStringLiteral("http://127.0.0.1:1337/probe/second.txt"));
    /** Time limit of one request, in milliseconds (the mobile platform's default request time-out). */
    int requestTimeoutMs = 60'000;
    /**
     * How long quitting the application waits for sends still on their way, in milliseconds.
     * What has not gone out by then stays stored and goes at the next launch.
     */
    int quitWaitMs = 2'000;

    /** The values in force. */
    static const VLDDeployment &current();
    /** Replaces the values in force (the host's configuration, or a test's). */
    static void setCurrent(const VLDDeployment &deployment);
    /** The built-in defaults with the VLD_* environment variables applied. */
    static VLDDeployment fromEnvironment();
};
