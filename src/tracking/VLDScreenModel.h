#pragma once

#include "VLDExport.h"

#include <QPointer>
#include <QString>

class QObject;
class QWidget;

/**
 * Which screen of a Qt Widgets application is showing, and what it is called.
 *
 * The walk starts at the key window's root screen and goes down to the page that shows:
 * - a container that shows one page at a time (QStackedWidget, QStackedLayout, QTabWidget,
 *   QToolBox, QWizard, QMdiArea's current sub-window) continues with that page; containers are
 *   found at any depth below the screen, through its layouts and plain widgets;
 * - a split view (a QSplitter that is itself the screen) continues with its last visible pane;
 * - when several containers show at once, the one with the largest visible area wins, then the
 *   deepest, then the first in layout order; a QMainWindow's docked widgets take part beside its
 *   central widget;
 * - once no container is left, a visible modal dialog presented over the window continues the
 *   walk from the dialog;
 * - the system dialogs that are never logged are not entered.
 * The SDK's own overlays are children of the window outside its layout, so the walk never sees them.
 */
class VLD_EXPORT VLDScreenModel
{
public:
    /** The key window: the active window, else the front-most (most recently activated or shown) one. */
    static QWidget *keyWindow();
    /** The window screenshots are drawn from (visible, with a root screen), or nullptr. */
    static QWidget *currentKeyWindow();
    /**
     * The screen object at the root of a window: a QMainWindow's central widget, unless that is
     * a plain QWidget or QFrame (a canvas, not a screen), in which case the window itself.
     */
    static QWidget *rootScreen(QWidget *window);
    /** The top-most visible screen under the key window, or nullptr. Walks the tree afresh. */
    static QWidget *getUIViewController();
    /** Walks from `root` to the visible screen. `withSplit` false skips the split-view step. */
    static QWidget *visibleScreen(QWidget *root, bool withSplit = true);

    /**
     * The name a screen is logged under. A class of the application's own is named by its class
     * (the part after the last "." or "::", every "$" replaced by "_DOLLAR_REPLACED_"). A stock Qt
     * class (QWidget, QDialog, QWizardPage, QFrame…) is named, in this order, by its objectName,
     * its title (tab text, tool box item text, wizard page title, window title), or its class.
     */
    static QString screenName(const QObject *screen);
    /**
     * Marks `layer`, a screen the SDK lays over a host window, as the SDK's own: the search for
     * the host's screen passes it by, so the host's page beneath stays the screen on top.
     */
    static void markAsOwnLayer(QWidget *layer);
    /** Whether `screen` is an instance of one of Qt's own classes, not a subclass of the application's. */
    static bool isStockQtClass(const QObject *screen);

    /** The screen on top as the window-event step sees it: kept until something on screen changes. */
    struct Current
    {
        /** The screen on top, or null. */
        QPointer<QWidget> screen;
        /** `screenName` of the screen. */
        QString name;
        /** False for the system screens that are never logged. */
        bool logged = false;
    };
    /** The screen on top now (see Current). */
    static const Current &current();
    /** Something shown, hidden or activated: the next `current()` walks the tree again. */
    static void screenMayHaveChanged();
    /** A window came to the front (shown or activated): it becomes the front-most window. */
    static void windowCameToFront(QWidget *window);
    /**
     * Whether `current()` may be kept between changes: true once something reports every change
     * (the window-event hook); without it every call walks the tree.
     */
    static void setChangesReported(bool reported);
};

/** The same resolution as a public utility, without the split-view step. */
class VLD_EXPORT VLDCurrentViewController
{
public:
    /** The screen on top of the front-most window, or nullptr. */
    static QWidget *fetch();
    /** The screen on top within `root`. */
    static QWidget *visibleViewController(QWidget *root);
    /** The front-most window of the application, or nullptr. */
    static QWidget *currentKeyWindow() { return VLDScreenModel::currentKeyWindow(); }
};
