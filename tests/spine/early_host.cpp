// A host that initialises the SDK before its QApplication exists. The session tests start it and
// read what it prints: the SDK's warning, then whether anything started once the application was there.
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    QApplication application(argc, argv);
    QTimer::singleShot(200, &application, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("stored product key: \"%s\"\n", qPrintable(VLDSDKUserDefaults::apiKey()));
    return 0;
}
