#pragma once

#include "Screens.h"
#include "TestSupport.h"

#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QMainWindow>
#include <QStackedWidget>
#include <QTest>

/** A host window with a navigation stack of three screens, and an active session segment. */
class TrackingTest : public vld::test::SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDSDKUserDefaults::setUUUID(QStringLiteral("11111111-2222-3333-4444-555555555555"));
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        navigation->addWidget(home);
        navigation->addWidget(catalogue);
        navigation->addWidget(payment);
        window.setCentralWidget(navigation);
        window.resize(390, 844);
        window.show();
        vld::test::drainEvents();
        // The backend accepts the session once the window is up: the first tap logs the first screen.
        auto &store = VLDSDKDataStore::shared();
        store.setIsClientActive(true);
        store.setAutoTracking(true);
        // The facade exists in every host; it wires how reports (web pages among them) are sent.
        VLDSDK::shared();
        QObject::connect(&VLDViewTrackingManager::shared(), &VLDViewTrackingManager::surveyCheckRequested,
                         &window, [this](const QString &name) { surveyChecks.append(name); });
    }

    /** A tap on the screen that shows, then whatever the SDK queued after it. */
    void tap()
    {
        QTest::mouseClick(navigation->currentWidget(), Qt::LeftButton);
        vld::test::drainEvents();
    }

    void show(QWidget *screen)
    {
        navigation->setCurrentWidget(screen);
        tap();
    }

    Json log() const { return VLDSDKUserDefaults::sessionLog(); }

    QMainWindow window;
    QStackedWidget *navigation = new QStackedWidget;
    HomeScreen *home = new HomeScreen;
    CatalogueScreen *catalogue = new CatalogueScreen;
    PaymentScreen *payment = new PaymentScreen;
    QStringList surveyChecks;
};
