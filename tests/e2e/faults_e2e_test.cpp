// A host runs against the reference backend through a proxy that fails the way networks do: the
// backend unreachable for a whole session, 502 pages instead of replies, replies cut off halfway,
// and the host killed mid-session. After a run with the network well again, the backend holds
// every visit, event and attribute of every run, once each.
#include "Backend.h"
#include "FaultProxy.h"
#include "TestSupport.h"

#include "network/VLDOutbox.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QDateTime>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace vld::test;
using namespace vld::e2e;

class HallScreen : public QWidget
{
    Q_OBJECT
};
class ShelfScreen : public QWidget
{
    Q_OBJECT
};
class TillScreen : public QWidget
{
    Q_OBJECT
};

namespace {

constexpr char kProduct[] = "vld-test-product";
constexpr char kClient[] = "vld-demo-client";

/** Waits until the clock shows a later second than `since`, so that stamps of whole seconds keep their order. */
void nextSecond(qint64 &since)
{
    waitUntil([since] { return QDateTime::currentSecsSinceEpoch() > since; }, 3000);
    since = QDateTime::currentSecsSinceEpoch();
}

} // namespace

// One launch of the host, started by the test below: VLD_FAULT_RUN names the run, VLD_FAULT_ONLINE
// says whether the session can start, VLD_FAULT_END is "quit", "settle" (quit once every report
// waiting has gone out) or "kill".
TEST(FaultRunChild, UsesTheAppAndEnds)
{
    if (!qEnvironmentVariableIsSet("VLD_FAULT_RUN"))
        GTEST_SKIP() << "runs only as a child process";
    const QString run = qEnvironmentVariable("VLD_FAULT_RUN");
    const bool online = qEnvironmentVariable("VLD_FAULT_ONLINE") == u"1";
    const QString end = qEnvironmentVariable("VLD_FAULT_END");
    // The research tasks of the product stay unopened: this host only reports.
    VLDSDK::shared().taskPresenters() = {};

    QMainWindow window;
    auto *navigation = new QStackedWidget;
    navigation->addWidget(new HallScreen);
    navigation->addWidget(new ShelfScreen);
    navigation->addWidget(new TillScreen);
    window.setCentralWidget(navigation);
    window.resize(390, 844);
    window.show();

    VLDSDK::shared().initializeWithClientKey(QString::fromLatin1(kClient), QString::fromLatin1(kProduct), true);
    // Offline too, each screen is logged as it is visited and waits for the backend.
    ASSERT_TRUE(waitForBackend([online] {
        return (!online || VLDSDKDataStore::shared().isClientActive()) && VLDSDKUserDefaults::sessionLog().size() == 1;
    }));
    for (int page = 1; page <= 2; ++page) {
        navigation->setCurrentIndex(page);
        QTest::mouseClick(navigation->currentWidget(), Qt::LeftButton);
        const auto visits = qsizetype(page + 1);
        ASSERT_TRUE(waitForBackend([visits] { return qsizetype(VLDSDKUserDefaults::sessionLog().size()) == visits; }));
    }
    // Events are stamped in whole seconds: each one gets a second of its own, later than any
    // stamp of an earlier launch.
    qint64 second = QDateTime::currentSecsSinceEpoch();
    nextSecond(second);
    VLDSDK::shared().logEvent(run + QStringLiteral("-one"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("run-") + run, QStringLiteral("seen"));
    nextSecond(second);
    VLDSDK::shared().logEvent(run + QStringLiteral("-two"));
    std::printf("VLD device: %s\n", qPrintable(VLDSDKUserDefaults::deviceId()));
    std::fflush(stdout);

    if (end == u"kill")
        std::raise(SIGKILL);
    if (end == u"settle") {
        EXPECT_TRUE(waitForBackend([] { return VLDOutbox::shared().pendingCount() == 0; })) << VLDOutbox::shared().pendingCount();
    }
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

class Faults : public ::testing::Test
{
protected:
    /** Runs one launch of the host to its end while the proxy works; returns its output. */
    QString launch(const QString &run, bool online, const char *end, int quitWaitMs = 0)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VLD_SERVER_URL"), proxy.parseUrl().toString());
        environment.insert(QStringLiteral("VLD_SURVEY_SERVER_URL"), proxy.parseUrl().toString());
        if (quitWaitMs > 0)
            environment.insert(QStringLiteral("VLD_QUIT_WAIT_MS"), QString::number(quitWaitMs));
        environment.insert(QStringLiteral("VLD_FAULT_RUN"), run);
        environment.insert(QStringLiteral("VLD_FAULT_ONLINE"), online ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("VLD_FAULT_END"), QString::fromLatin1(end));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FaultRunChild.*")});
        // The proxy lives in this process: its event loop runs while the child does.
        const bool finished = waitUntil([&child] { return child.state() == QProcess::NotRunning; }, 120000);
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_TRUE(finished) << output.toStdString();
        if (QString::fromLatin1(end) != u"kill") {
            EXPECT_EQ(child.exitCode(), 0) << run.toStdString() << "\n" << output.toStdString();
        }
        EXPECT_FALSE(output.contains(QStringLiteral("[  FAILED  ]"))) << run.toStdString() << "\n" << output.toStdString();
        return output;
    }

    /** A fault that never happened proves nothing: each launch must have met the ones it was for. */
    void expectFaultsMet(const char *run, const QStringList &functions)
    {
        for (const QString &function : functions)
            EXPECT_GT(proxy.faultsMet().value(function), 0) << run << ": no fault met by " << function.toStdString();
    }

    FaultProxy proxy{parseUrl()};
};

TEST_F(Faults, EveryVisitEventAndAttributeArrivesOnceAfterOutagesBadRepliesAndAKill)
{
    QSettings().clear();
    QSettings().sync();
    const QSet<QString> records{QStringLiteral("logSession"), QStringLiteral("logEvent"), QStringLiteral("logUserAttributes")};

    const QString first = launch(QStringLiteral("clean"), true, "quit");
    const QString devId = QRegularExpression(QStringLiteral("VLD device: (\\w+)")).match(first).captured(1);
    ASSERT_FALSE(devId.isEmpty()) << "is the reference backend running?\n" << first.toStdString();
    QStringList runs{QStringLiteral("clean")};
    const auto eventsStored = [&devId](const QStringList &lines) {
        QStringList events;
        for (const QString &line : recordsOf(lines, QStringLiteral("event"), devId))
            events.append(field(line, QStringLiteral("name")));
        return events.join(u' ').toStdString();
    };
    const auto eventsMade = [&runs] {
        QStringList events;
        for (const QString &run : std::as_const(runs))
            events << run + QStringLiteral("-one") << run + QStringLiteral("-two");
        return events.join(u' ').toStdString();
    };

    struct Fault
    {
        const char *run;
        FaultProxy::Mode mode;
        QSet<QString> functions; // all of them when empty
        bool sessionStarts;
        const char *end;
        QStringList mustMeet; // calls the launch must have made while the fault was on
    };
    const Fault faults[] = {
        {"down", FaultProxy::Mode::Unreachable, {}, false, "quit", {}},
        {"html", FaultProxy::Mode::BadGateway, records, true, "quit", {"logEvent", "logSession"}},
        // The backend stores what it was sent, but the reply never arrives: each is sent again,
        // in this launch or a later one, and must still be stored once.
        {"cut", FaultProxy::Mode::CutReply, records, true, "quit", {"logEvent", "logSession"}},
        {"killed", FaultProxy::Mode::Unreachable, records, true, "kill", {"logEvent"}},
    };
    for (const Fault &fault : faults) {
        proxy.setMode(fault.mode, fault.functions);
        launch(QString::fromLatin1(fault.run), fault.sessionStarts, fault.end);
        expectFaultsMet(fault.run, fault.mustMeet);
        runs << QString::fromLatin1(fault.run);
        // The network is well again: everything waiting goes out while the host is used.
        proxy.setMode(FaultProxy::Mode::Pass);
        const QString recovery = QString::fromLatin1(fault.run) + QStringLiteral("-recovery");
        launch(recovery, true, "settle");
        runs << recovery;
        EXPECT_EQ(eventsStored(report(QString::fromLatin1(kProduct))), eventsMade()) << "after " << fault.run;
    }
    // What a recovery launch had on its way when it quit and did not make it goes with the next
    // launch; this one waits for its own last record.
    launch(QStringLiteral("after"), true, "settle", 30000);
    runs << QStringLiteral("after");

    const QStringList lines = report(QString::fromLatin1(kProduct));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(eventsStored(lines), eventsMade()) << "every event once, in the order it was made";

    QStringList attributes;
    for (const QString &line : recordsOf(lines, QStringLiteral("attribute"), devId))
        attributes.append(field(line, QStringLiteral("name")));
    for (const QString &run : std::as_const(runs))
        EXPECT_EQ(attributes.count(QStringLiteral("run-") + run), 1) << run.toStdString();

    // Every launch logged its three screens once, also the one that never reached the backend:
    // its visits went with the next launch's start.
    QStringList visits = journey(lines, devId);
    visits.removeAll(QStringLiteral("background"));
    QStringList expectedVisits;
    for (qsizetype run = 0; run < runs.size(); ++run)
        expectedVisits << QStringLiteral("HallScreen") << QStringLiteral("ShelfScreen") << QStringLiteral("TillScreen");
    EXPECT_EQ(visits.join(u' ').toStdString(), expectedVisits.join(u' ').toStdString());
}

#include "faults_e2e_test.moc"
