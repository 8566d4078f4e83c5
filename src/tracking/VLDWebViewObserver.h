#pragma once

class QObject;

/**
 * Reports the pages that web views in the host show. Any widget whose class is or derives from
 * QWebEngineView is observed through its urlChanged(QUrl) signal, found by name, so the SDK
 * does not link Qt WebEngine. Each view is observed once; the observation ends with the view.
 */
class VLDWebViewObserver
{
public:
    /** The class whose instances are web views. */
    static constexpr char webViewClassName[] = "QWebEngineView";

    /** Starts observing `object` when it is a web view not observed yet. */
    static void observeIfWebView(QObject *object);
};
