#pragma once

#include <functional>

class QObject;
class QWidget;

/**
 * Reports the pages that web views in the host show. Any widget whose class is or derives from
 * QWebEngineView is observed through its urlChanged(QUrl), loadStarted() and loadFinished(bool)
 * signals, found by name, so the SDK does not link Qt WebEngine. Each view is observed once; the
 * observation ends with the view.
 */
class VLDWebViewObserver
{
public:
    /** The class whose instances are web views. */
    static constexpr char webViewClassName[] = "QWebEngineView";

    /** Starts observing `object` when it is a web view not observed yet. */
    static void observeIfWebView(QObject *object);

    /**
     * A visible observed web view that is `root` or lies under it and has a page on its way: one
     * that has not finished its first page yet, or started another since. nullptr when none.
     */
    static QWidget *loadingWebView(QWidget *root);

    /**
     * Runs `done` once, when `view` (an observed web view) has finished its page and drawn it (its
     * surface stopped repainting for a moment), or after `timeoutMs`, whichever comes first; not
     * at all once `context` is gone.
     */
    static void whenLoaded(QWidget *view, QObject *context, int timeoutMs, std::function<void()> done);
};
