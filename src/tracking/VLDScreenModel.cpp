#include "VLDScreenModel.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <QWizard>

namespace {

/** A visible modal dialog whose parent lives in `window`: the screen presented over it. */
QWidget *presentedDialog(QWidget *window)
{
    if (!window)
        return nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(candidate);
        if (!dialog || dialog == window || !dialog->isVisible() || !dialog->isModal())
            continue;
        QWidget *owner = dialog->parentWidget();
        if (owner && owner->window() == window)
            return dialog;
    }
    return nullptr;
}

QWidget *firstChildWidget(QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (auto *childWidget = qobject_cast<QWidget *>(child); childWidget && !childWidget->isWindow())
            return childWidget;
    }
    return nullptr;
}

} // namespace

QWidget *VLDScreenModel::keyWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active->window();
    // Without an active window (another application has the focus, or no window system): the
    // front-most visible window, preferring a main window over the dialogs it presents.
    QWidget *dialogWindow = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *window = *it;
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || type == Qt::ToolTip || type == Qt::Popup || type == Qt::SplashScreen)
            continue;
        if (!qobject_cast<QDialog *>(window))
            return window;
        if (!dialogWindow)
            dialogWindow = window;
    }
    return dialogWindow;
}

QWidget *VLDScreenModel::currentKeyWindow()
{
    QWidget *window = keyWindow();
    if (window && window->isVisible() && rootScreen(window))
        return window;
    return nullptr;
}

QWidget *VLDScreenModel::rootScreen(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window))
        return mainWindow->centralWidget() ? mainWindow->centralWidget() : window;
    return window;
}

QWidget *VLDScreenModel::visibleScreen(QWidget *root, bool withSplit)
{
    QWidget *screen = root;
    // Bounded: a malformed tree must not keep the walk going.
    for (int depth = 0; screen && depth < 64; ++depth) {
        QWidget *next = nullptr;
        QWidget *firstChild = firstChildWidget(screen);
        if (auto *pages = qobject_cast<QWizard *>(firstChild); pages && !qobject_cast<QWizard *>(screen))
            next = pages->currentPage();
        else if (auto *split = qobject_cast<QSplitter *>(screen); split && withSplit && split->count() > 0)
            next = split->widget(split->count() - 1);
        else if (auto *tabs = qobject_cast<QTabWidget *>(screen))
            next = tabs->currentWidget();
        else if (auto *stack = qobject_cast<QStackedWidget *>(screen))
            next = stack->currentWidget();
        else if (auto *wizard = qobject_cast<QWizard *>(screen))
            next = wizard->currentPage();
        else if (QWidget *dialog = presentedDialog(screen->window()))
            next = rootScreen(dialog);
        if (!next)
            return screen;
        screen = next;
    }
    return screen;
}

QWidget *VLDScreenModel::getUIViewController()
{
    return visibleScreen(rootScreen(keyWindow()));
}

QWidget *VLDCurrentViewController::fetch()
{
    return visibleViewController(VLDScreenModel::rootScreen(VLDScreenModel::currentKeyWindow()));
}

QWidget *VLDCurrentViewController::visibleViewController(QWidget *root)
{
    return VLDScreenModel::visibleScreen(root, false);
}
