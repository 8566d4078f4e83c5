#pragma once

#include <QPointer>

class QWidget;

/**
 * Which screen of a Qt Widgets application is showing. A screen is a top-level window, a
 * QMainWindow's central widget, or the current page of a container: QStackedWidget (a
 * navigation stack), QTabWidget (tabs), QSplitter (a split view: its last pane) and QWizard
 * (pages). A visible modal dialog over the window is the presented screen.
 */
class VLDScreenModel
{
public:
    /** The key window: the active window, else the front-most visible top-level window. */
    static QWidget *keyWindow();
    /** The window screenshots are drawn from (visible, with a root screen), or nullptr. */
    static QWidget *currentKeyWindow();
    /** The screen object at the root of a window. */
    static QWidget *rootScreen(QWidget *window);
    /** The top-most visible screen under the key window, or nullptr. */
    static QWidget *getUIViewController();
    /** Walks from `root` to the visible screen. `withSplit` false skips the split-view step. */
    static QWidget *visibleScreen(QWidget *root, bool withSplit = true);
};

/** The same resolution as a public utility, without the split-view step. */
class VLDCurrentViewController
{
public:
    static QWidget *fetch();
    static QWidget *visibleViewController(QWidget *root);
    static QWidget *currentKeyWindow() { return VLDScreenModel::currentKeyWindow(); }
};
