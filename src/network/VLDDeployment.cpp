/*
 * Holds one process-wide VLDDeployment. On first access it is built from defaults plus environment
 * overrides, unless setCurrent installed one earlier. The helpers write an environment value over
 * a field only when its variable is set.
 */
#include "VLDDeployment.h"

#include <QtGlobal>

#include <optional>

namespace {

std::optional<VLDDeployment> &installed()
{
    // The empty optional lets current() tell "not yet installed" apart from any installed value.
    static std::optional<VLDDeployment> deployment;
    return deployment;
}

void overrideText(QString &value, const char *variable)
{
    // A variable that is set but empty still overrides, with an empty string.
    if (qEnvironmentVariableIsSet(variable))
        value = qEnvironmentVariable(variable);
}

void overrideUrl(QUrl &value, const char *variable)
{
    // The text is not checked, so a malformed value yields an invalid QUrl.
    if (qEnvironmentVariableIsSet(variable))
        value = QUrl(qEnvironmentVariable(variable));
}

} // namespace

VLDDeployment VLDDeployment::fromEnvironment()
{
    VLDDeployment deployment;
    overrideText(deployment.parseAppId, "VLD_PARSE_APP_ID");
    overrideText(deployment.restApiKey, "VLD_PARSE_REST_KEY");
    overrideText(deployment.makerBundlePrefix, "VLD_MAKER_BUNDLE_PREFIX");
    overrideUrl(deployment.productionServer, "VLD_PRODUCTION_SERVER");
    overrideUrl(deployment.developmentServer, "VLD_DEVELOPMENT_SERVER");
    overrideUrl(deployment.playgroundServer, "VLD_PLAYGROUND_SERVER");
    overrideUrl(deployment.serverOverride, "VLD_SERVER_URL");
    overrideUrl(deployment.surveyServer, "VLD_SURVEY_SERVER_URL");
    overrideText(deployment.surveyParseAppId, "VLD_SURVEY_PARSE_APP_ID");
    overrideText(deployment.surveyParseRestKey, "VLD_SURVEY_PARSE_REST_KEY");
    overrideUrl(deployment.firstProbe, "VLD_FIRST_PROBE_URL");
    overrideUrl(deployment.secondProbe, "VLD_SECOND_PROBE_URL");
    // A non-numeric value reads as 0, and a negative one is clamped to 0.
    if (qEnvironmentVariableIsSet("VLD_QUIT_WAIT_MS"))
        deployment.quitWaitMs = qMax(0, qEnvironmentVariableIntValue("VLD_QUIT_WAIT_MS"));
    return deployment;
}

const VLDDeployment &VLDDeployment::current()
{
    // The environment is read only on this first call. Calling setCurrent beforehand means it is
    // never read.
    if (!installed())
        installed() = fromEnvironment();
    return *installed();
}

void VLDDeployment::setCurrent(const VLDDeployment &deployment)
{
    // References earlier returned by current() point to this same storage, so they now see the new
    // values.
    installed() = deployment;
}
