// Quitting while the backend cannot be reached: the host waits briefly for the send on its way,
// then quits; the record stays for the next launch.
#include "TestSupport.h"

#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

using namespace vld::test;

namespace {
constexpr char kChildVariable[] = "VLD_QUIT_CHILD";
}

// Started by the test below in a process of its own: quitting ends the application.
TEST(QuitChild, QuitsWhileTheBackendAnswersNothing)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only as the child of Quit.*";
    // Takes every connection and never answers, like a backend behind a dead route.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    VLDDeployment deployment;
    deployment.serverOverride = QUrl(QStringLiteral("http://127.0.0.1:%1/parse/").arg(silent.serverPort()));
    VLDDeployment::setCurrent(deployment);

    QSettings().clear();
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);

    QElapsedTimer quitting;
    QTimer::singleShot(0, [&quitting] {
        quitting.start();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("quit took %lld ms\n", static_cast<long long>(quitting.elapsed()));
    EXPECT_LT(quitting.elapsed(), 3000);
}

TEST(Quit, WithTheBackendUnreachableReturnsWithinThreeSecondsAndKeepsTheRecord)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitChild.*")});
    // Generous: a loaded machine may be slow to start the child; the child times its own quit.
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("quit took"))) << output.toStdString();

    // The child shares this process's settings: the record waits for the next launch.
    QSettings().sync();
    const Json log = VLDSDKUserDefaults::sessionLog();
    ASSERT_EQ(log.size(), 2u) << log.dump();
    EXPECT_EQ(log[0], Json::array({7, 1700000000}));
    EXPECT_EQ(vld::json::toInteger(log[1][0]), 0) << "the background marker of the quit";
}
