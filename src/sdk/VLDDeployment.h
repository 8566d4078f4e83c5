#pragma once

#include "VLDExport.h"

#include <QString>
#include <QUrl>

/**
 * Deployment values: where the backends are and how the SDK identifies itself to them.
 * Each has a built-in default; the environment (VLD_* variables, read once) overrides the
 * defaults, and a host may override everything with `setCurrent` before initialising the SDK.
 */
struct VLD_EXPORT VLDDeployment
{
    /** The built-in defaults (kept in the library, so that a host's binary holds no key of its own). */
    VLDDeployment();

    /** Parse application id of the SDK's backend. */
    QString parseAppId;
    /** REST key of the SDK's backend. */
    QString restApiKey;
    /** Application id handed out by `VLDNetworkManager::parseKey` for the maker's own apps. */
    QString makerAppId;
    /** REST key handed out for the maker's own apps. */
    QString makerRestKey;
    /** Application id handed out for every other app. */
    QString hostAppId;
    /** REST key handed out for every other app. */
    QString hostRestKey;
    /** Host identifiers starting with this prefix belong to the maker and talk to the development server. */
    QString makerBundlePrefix;
    /** The production server's root (without "/parse/"). */
    QUrl productionServer;
    /** The development server's root, for the maker's own apps. */
    QUrl developmentServer;
    /** The playground server's root. */
    QUrl playgroundServer;
    /** When set, every SDK call goes here ("http://host:port/parse/"), whatever the host identifier. */
    QUrl serverOverride;
    /**
     * The survey and forum server (picture uploads, recorded answers, the forum): its root
     * ("http://host:port/"; an address ending in "/parse/" is taken as that root's Parse mount).
     * Unset in the SDK, so those calls stay on the device and report "No connetion".
     */
    QUrl surveyServer;
    /** The Parse application id the survey server requires. */
    QString surveyParseAppId;
    /** The REST key the survey server requires. */
    QString surveyParseRestKey;
    /** The clock-and-region probe's first address (a plain text file on a content-delivery network). */
    QUrl firstProbe;
    /** The probe's second address. */
    QUrl secondProbe;
    /** Time limit of one request, in milliseconds (the mobile platform's default request time-out). */
    int requestTimeoutMs = 60'000;
    /**
     * How long quitting the application waits for sends still on their way, in milliseconds.
     * What has not gone out by then stays stored and goes at the next launch.
     */
    int quitWaitMs;

    /** The values in force. */
    static const VLDDeployment &current();
    /** Replaces the values in force (the host's configuration, or a test's). */
    static void setCurrent(const VLDDeployment &deployment);
    /** The built-in defaults with the VLD_* environment variables applied. */
    static VLDDeployment fromEnvironment();
};
