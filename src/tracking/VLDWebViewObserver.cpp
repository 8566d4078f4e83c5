#include "VLDWebViewObserver.h"

#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUtilities.h"

#include <QObject>
#include <QUrl>

namespace {

constexpr char kObservedProperty[] = "_vld_web_view_observed";

/** Receives the view's signal; a child of the view, so it goes when the view goes. */
class WebViewListener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void urlChanged(const QUrl &url)
    {
        const QString address = url.toString(QUrl::FullyEncoded);
        VLDSDKUtilities::showLog(QStringLiteral("WEB CONTENTS:%1").arg(address));
        VLDSDKDataStore::shared().updateWebViewURL(address);
    }
};

} // namespace

void VLDWebViewObserver::observeIfWebView(QObject *object)
{
    if (!object->inherits(webViewClassName) || object->property(kObservedProperty).toBool())
        return;
    if (object->metaObject()->indexOfSignal("urlChanged(QUrl)") < 0)
        return;
    object->setProperty(kObservedProperty, true);
    auto *listener = new WebViewListener(object);
    QObject::connect(object, SIGNAL(urlChanged(QUrl)), listener, SLOT(urlChanged(QUrl)));
}

#include "VLDWebViewObserver.moc"
