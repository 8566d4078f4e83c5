// A small host application: one window, and the SDK initialised with one call.
#include <VLDFieldLens.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VLD Demo"));
    QApplication::setOrganizationDomain(QStringLiteral("example.com"));
    QApplication::setApplicationName(QStringLiteral("Shop"));

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("screenshots"), QStringLiteral("Folder for screenshots of a scripted tour."), QStringLiteral("folder")});
    options.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Shop"));
    auto *home = new QLabel(QStringLiteral("Welcome to the shop"));
    home->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(home);
    window.resize(390, 844);
    window.show();

    VLDSDK::shared().initializeWithClientKey(QStringLiteral("vld-demo-client"), QStringLiteral("vld-demo-product"), true);

    if (QGuiApplication::platformName() == u"offscreen") {
        const QString folder = options.value(QStringLiteral("screenshots"));
        QTimer::singleShot(3000, &app, [&] {
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                window.grab().save(folder + QStringLiteral("/01-home.png"));
            }
            app.quit();
        });
    }
    return app.exec();
}
