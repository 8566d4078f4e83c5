// The sample shop: a small Qt Widgets application with the SDK linked in one line.
#include "ShopScreens.h"
#include "Tour.h"

#include <VLDFieldLens.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>

#ifdef VLD_DEMO_WEB_HELP
#include "help/WebEngineSetup.h"
#endif

int main(int argc, char **argv)
{
#ifdef VLD_DEMO_WEB_HELP
    help::prepareWebEngine();
#endif
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VLD Demo"));
    QApplication::setOrganizationDomain(QStringLiteral("example.com"));
    QApplication::setApplicationName(QStringLiteral("Shop"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A sample shop with VLDFieldLens."));
    options.addHelpOption();
    const QCommandLineOption tourOption(QStringLiteral("tour"), QStringLiteral("Walk through every screen by itself, then quit."));
    const QCommandLineOption screenshotsOption(QStringLiteral("screenshots"), QStringLiteral("Folder for the tour's screenshots."),
                                               QStringLiteral("folder"), QStringLiteral("out/demo"));
    options.addOption(tourOption);
    options.addOption(screenshotsOption);
    options.process(app);

    // Without a display there is nobody to click: take the tour instead. Every tour is a first
    // launch on a new device, so the backend offers it every task again.
    const bool tour = options.isSet(tourOption) || QGuiApplication::platformName() == u"offscreen";
    if (tour)
        QSettings().clear();

    ShopWindow window;
    window.show();

    // The one line a host needs. The backend's address comes from VLD_SERVER_URL (./dev demo sets it).
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("vld-demo-client"), QStringLiteral("vld-demo-product"), true);

    Tour walk(window, QDir(options.value(screenshotsOption)));
    if (tour) {
        QDir().mkpath(options.value(screenshotsOption));
        walk.start();
    }
    return app.exec();
}
