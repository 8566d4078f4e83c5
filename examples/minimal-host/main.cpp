// The smallest host: one window and the SDK's one call. It ends once the backend has accepted the
// session (exit status 0), or after 30 seconds without it (1), so that a build can check the
// integration end to end. The backend's address comes from VLD_SERVER_URL.
#include <VLDFieldLens.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VLDFieldLens examples"));
    QApplication::setApplicationName(QStringLiteral("minimal-host"));

    QLabel window(QStringLiteral("A host application"));
    window.resize(390, 844);
    window.show();

    VLDSDK::shared().initializeWithClientKey(QStringLiteral("vld-demo-client"), QStringLiteral("vld-demo-product"), true);

    int status = 1;
    QObject::connect(&VLDSDK::shared(), &VLDSDK::started, &app, [&status] {
        status = 0;
        QApplication::quit();
    });
    QTimer::singleShot(30000, &app, &QApplication::quit);
    app.exec();
    std::puts(status == 0 ? "minimal-host: the backend accepted the session" : "minimal-host: no session within 30 seconds");
    return status;
}
