/*
 * Holds the SDK's deployment settings: application ids and keys, server addresses, probe addresses
 * and the wait on quit. The constructor sets built-in defaults, and fromEnvironment() lets
 * environment variables override some of them. One process-wide copy is kept: current() builds it
 * from the environment on first use, and setCurrent() replaces it.
 */
#include "VLDDeployment.h"

#include "platform/VLDBackgroundTasks.h"

#include <QtGlobal>

#include <optional>

namespace {

std::optional<VLDDeployment> &installed()
{
    // A function-local static, created on the first call and kept for the life of the process.
    static std::optional<VLDDeployment> deployment;
    return deployment;
}

void overrideText(QString &value, const char *variable)
{
    // A variable that is set but empty still overrides, leaving an empty value.
    if (qEnvironmentVariableIsSet(variable))
        value = qEnvironmentVariable(variable);
}

void overrideUrl(QUrl &value, const char *variable)
{
    if (qEnvironmentVariableIsSet(variable))
        value = QUrl(qEnvironmentVariable(variable));
}

} // namespace

// serverOverride and surveyServer are not set here, so they stay empty URLs unless the environment
// supplies them.
VLDDeployment::VLDDeployment()
    : parseAppId(QStringLiteral("Rb7Tq2KxLm9VcW4nPz3H")),
      restApiKey(QStringLiteral("Gd9Pf3KbEo0RgR6nKh9S")),
      makerAppId(QStringLiteral("aslFVLJDfr75")),
      makerRestKey(QStringLiteral("zztIHWVjt9")),
      hostAppId(QStringLiteral("Lp4Wc9ZrBv3TnK7qXs1J")),
      hostRestKey(QStringLiteral("Uy6Fm2HdQg8RbC5wVt9L")),
      makerBundlePrefix(QStringLiteral("com.velundra.")),
      productionServer(QUrl(QStringLiteral("https://127.0.0.1:1337"))),
      developmentServer(QUrl(QStringLiteral("http://127.0.0.1:1337"))),
      playgroundServer(QUrl(QStringLiteral("http://127.0.0.1:1338"))),
      surveyParseAppId(QStringLiteral("ownApp7")),
      surveyParseRestKey(QStringLiteral("aslFVLJDfr75")),
      firstProbe(QUrl(QStringLiteral("http://127.0.0.1:1337/probe/first.txt"))),
      secondProbe(QUrl(QStringLiteral("http://127.0.0.1:1337/probe/second.txt"))),
      quitWaitMs(VLDDesktopBackgroundTasks::defaultQuitWaitMs)
{
}

VLDDeployment VLDDeployment::fromEnvironment()
{
    VLDDeployment deployment;
    // Only the fields named below read the environment; the maker and host ids and keys keep their
    // defaults.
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
    if (qEnvironmentVariableIsSet("VLD_QUIT_WAIT_MS"))
        deployment.quitWaitMs = qMax(0, qEnvironmentVariableIntValue("VLD_QUIT_WAIT_MS"));
    return deployment;
}

const VLDDeployment &VLDDeployment::current()
{
    // The environment is read on the first call only, and not at all if setCurrent() ran before
    // it.
    if (!installed())
        installed() = fromEnvironment();
    return *installed();
}

void VLDDeployment::setCurrent(const VLDDeployment &deployment)
{
    installed() = deployment;
}
