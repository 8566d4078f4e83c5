#pragma once

#include <QString>

/**
 * What proves this installation to the backend: a secret the installation makes for itself and
 * sends only when it registers ("setSDKUser"), and the session token the backend answers, sent
 * with every other call. Both live in a file of their own beside the settings file, readable by
 * the user alone (the settings file is the host's and may be readable by others), and are never
 * logged. Deleting the file makes the next start a new device, as a new installation would be.
 */
class VLDDeviceCredential
{
public:
    /** The installation's secret, made (and stored) on first use. */
    static QString secret();
    /** The backend's session token for this installation; empty before the first registration. */
    static QString sessionToken();
    static void setSessionToken(const QString &token);
    /** The backend refused the token (expired or revoked): calls wait until the next registration. */
    static void clearSessionToken();
    /** Forgets the secret and the token: the data of this installation was erased. */
    static void reset();
};
