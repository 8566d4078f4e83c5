#pragma once

// Screens of a small host application, each a class of its own as in a real app.
#include <QDialog>
#include <QUrl>
#include <QWidget>

class HomeScreen : public QWidget { Q_OBJECT };
class CatalogueScreen : public QWidget { Q_OBJECT };
class DetailsScreen : public QWidget { Q_OBJECT };
class OrdersScreen : public QWidget { Q_OBJECT };
class ProfileScreen : public QWidget { Q_OBJECT };
class SettingsListScreen : public QWidget { Q_OBJECT };
class SettingsDetailScreen : public QWidget { Q_OBJECT };
class PaymentScreen : public QWidget { Q_OBJECT };
class CheckoutDialog : public QDialog { Q_OBJECT };
/** The SDK's own survey sheet is never logged. */
class VLDSurveyPromptViewController : public QWidget { Q_OBJECT };

/** A stand-in for Qt WebEngine's view: same class name, same signal. */
class QWebEngineView : public QWidget
{
    Q_OBJECT
public:
    void load(const QUrl &url) { emit urlChanged(url); }
signals:
    void urlChanged(const QUrl &url);
};
