#include "VLDWebViewObserver.h"

#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUtilities.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

/** Receives the view's signals; a child of the view, so it goes when the view goes. */
class WebViewListener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /** Until the first page has finished, a view counts as loading. */
    bool loading = true;

signals:
    void settled();

public slots:
    void urlChanged(const QUrl &url)
    {
        const QString address = url.toString(QUrl::FullyEncoded);
        VLDSDKUtilities::showLog(QStringLiteral("WEB CONTENTS:%1").arg(address));
        VLDSDKDataStore::shared().updateWebViewURL(address);
    }

    void loadStarted() { loading = true; }

    void loadFinished(bool)
    {
        loading = false;
        emit settled();
    }
};

QList<QPointer<WebViewListener>> &listeners()
{
    static QList<QPointer<WebViewListener>> all;
    return all;
}

/** How long a page that finished loading may take to show its first frame. */
constexpr int kFirstFrameGraceMs = 500;
/** How long a web view's drawing surface stays unpainted before its frame counts as drawn. */
constexpr int kQuietMs = 300;

/**
 * Runs an action once a web view's drawing surface (its child widgets) has drawn what it had to
 * draw: no paint for a short while after the last one, or none at all within a grace time (its
 * frame was drawn already). Then it goes.
 */
class PaintWatcher : public QObject
{
public:
    PaintWatcher(QWidget *view, QObject *context, std::function<void()> done)
        : QObject(context)
        , m_done(std::move(done))
    {
        for (QWidget *surface : view->findChildren<QWidget *>())
            surface->installEventFilter(this);
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, this, &PaintWatcher::finish);
        m_quiet.start(kFirstFrameGraceMs);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_quiet.start(kQuietMs);
        return false;
    }

private:
    void finish()
    {
        const std::function<void()> run = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (run)
            run();
    }

    std::function<void()> m_done;
    QTimer m_quiet;
};

WebViewListener *listenerOf(QWidget *view)
{
    return view ? view->findChild<WebViewListener *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void VLDWebViewObserver::observeIfWebView(QObject *object)
{
    if (!object->inherits(webViewClassName) || listenerOf(static_cast<QWidget *>(object)))
        return;
    if (object->metaObject()->indexOfSignal("urlChanged(QUrl)") < 0)
        return;
    auto *listener = new WebViewListener(object);
    QObject::connect(object, SIGNAL(urlChanged(QUrl)), listener, SLOT(urlChanged(QUrl)));
    if (object->metaObject()->indexOfSignal("loadFinished(bool)") >= 0) {
        QObject::connect(object, SIGNAL(loadStarted()), listener, SLOT(loadStarted()));
        QObject::connect(object, SIGNAL(loadFinished(bool)), listener, SLOT(loadFinished(bool)));
    } else {
        listener->loading = false; // nothing to wait for
    }
    auto &all = listeners();
    all.removeAll(nullptr);
    all.append(listener);
}

QWidget *VLDWebViewObserver::loadingWebView(QWidget *root)
{
    if (!root)
        return nullptr;
    for (const QPointer<WebViewListener> &listener : std::as_const(listeners())) {
        if (!listener || !listener->loading)
            continue;
        auto *view = static_cast<QWidget *>(listener->parent());
        if (view->isVisible() && (view == root || root->isAncestorOf(view)))
            return view;
    }
    return nullptr;
}

void VLDWebViewObserver::whenLoaded(QWidget *view, QObject *context, int timeoutMs, std::function<void()> done)
{
    WebViewListener *listener = listenerOf(view);
    if (!listener || !listener->loading) {
        done();
        return;
    }
    // Whichever comes first runs `done`: the page finished and drawn, or the time out.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    const auto once = [pending] {
        if (!*pending)
            return;
        const std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        run();
    };
    QPointer<QWidget> watched(view);
    QObject::connect(listener, &WebViewListener::settled, context, [watched, context, once] {
        if (watched)
            new PaintWatcher(watched, context, once);
        else
            once();
    }, Qt::SingleShotConnection);
    QTimer::singleShot(timeoutMs, context, once);
}

#include "VLDWebViewObserver.moc"
