// Runs a GoogleTest suite inside a QApplication on the offscreen platform, with settings, data
// and cache folders of its own so that no test touches the user's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A child process started by a test shares its parent's folders through VLD_TEST_HOME.
    QTemporaryDir ownHome(QDir::tempPath() + QStringLiteral("/vld-test-XXXXXX"));
    const QDir home(qEnvironmentVariableIsSet("VLD_TEST_HOME") ? qEnvironmentVariable("VLD_TEST_HOME") : ownHome.path());
    qputenv("VLD_TEST_HOME", home.path().toLocal8Bit());
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VLDTests"));
    QApplication::setOrganizationDomain(QStringLiteral("example.com"));
    QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    // The windows the tests show stand for a shop's; texts that name the application name it.
    QApplication::setApplicationDisplayName(QStringLiteral("Shop"));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
