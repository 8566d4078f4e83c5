#include "VLDScreenModel.h"

#include "VLDWindowEventHook.h"

#include "sdk/VLDSDKUtilities.h"

#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>
#include <QWizard>

#include <cstring>
#include <vector>

namespace {

/** Bounds the walks: a malformed or cyclic tree must not keep them going. */
constexpr int kMaxWalkSteps = 64;
/** How many windows the front-most order remembers. */
constexpr int kFrontOrderLength = 16;
/** Names taken from titles are cut to this many characters. */
constexpr int kMaxTitleNameLength = 100;
/** Marks a container whose page changes are already observed. */
constexpr char kObservedProperty[] = "_vld_pages_observed";
/** Marks a screen the SDK laid over a host window. */
constexpr char kOwnLayerProperty[] = "_vld_own_layer";

struct State
{
    VLDScreenModel::Current current;
    bool valid = false;
    bool changesReported = false;
    /** Front-most first. */
    QList<QPointer<QWidget>> frontOrder;
};

State &state()
{
    static State s;
    return s;
}

bool isOrdinaryWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen && type != Qt::Desktop;
}

bool isNeverLogged(const QWidget *screen)
{
    return !VLDSDKUtilities::isValidViewControllerForSessionLog(screen);
}

/** Tells the tracking about page changes that no show or hide event announces (an MDI activation). */
void observePages(QObject *container)
{
    if (container->property(kObservedProperty).toBool())
        return;
    container->setProperty(kObservedProperty, true);
    const auto changed = [] {
        VLDScreenModel::screenMayHaveChanged();
        VLDWindowEventHook::scheduleStepAfterChange();
    };
    if (auto *mdi = qobject_cast<QMdiArea *>(container))
        QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, changed);
    else if (auto *tabs = qobject_cast<QTabWidget *>(container))
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, changed);
    else if (auto *stack = qobject_cast<QStackedWidget *>(container))
        QObject::connect(stack, &QStackedWidget::currentChanged, stack, changed);
    else if (auto *box = qobject_cast<QToolBox *>(container))
        QObject::connect(box, &QToolBox::currentChanged, box, changed);
    else if (auto *wizard = qobject_cast<QWizard *>(container))
        QObject::connect(wizard, &QWizard::currentIdChanged, wizard, changed);
    else if (auto *layout = qobject_cast<QStackedLayout *>(container))
        QObject::connect(layout, &QStackedLayout::currentChanged, layout, changed);
}

/** The page a container widget shows; nullptr when it is no container or shows nothing. */
QWidget *pageOfContainer(QWidget *widget, bool *isContainer)
{
    QWidget *page = nullptr;
    *isContainer = true;
    if (auto *tabs = qobject_cast<QTabWidget *>(widget))
        page = tabs->currentWidget();
    else if (auto *stack = qobject_cast<QStackedWidget *>(widget))
        page = stack->currentWidget();
    else if (auto *box = qobject_cast<QToolBox *>(widget))
        page = box->currentWidget();
    else if (auto *wizard = qobject_cast<QWizard *>(widget))
        page = wizard->currentPage();
    else if (auto *mdi = qobject_cast<QMdiArea *>(widget)) {
        // The current sub-window stays current while the application is inactive; the active one does not.
        QMdiSubWindow *sub = mdi->currentSubWindow();
        page = sub ? sub->widget() : nullptr;
    } else if (auto *stacked = qobject_cast<QStackedLayout *>(widget->layout()))
        page = stacked->currentWidget();
    else
        *isContainer = false;
    if (*isContainer) {
        observePages(widget);
        if (auto *stacked = qobject_cast<QStackedLayout *>(widget->layout()); stacked && !qobject_cast<QStackedWidget *>(widget))
            observePages(stacked);
    }
    return page && page->isVisible() ? page : nullptr;
}

/** The last visible pane of a split view. */
QWidget *lastPane(QSplitter *split)
{
    for (int i = split->count() - 1; i >= 0; --i) {
        QWidget *pane = split->widget(i);
        if (pane && pane->isVisible() && !pane->size().isEmpty())
            return pane;
    }
    return nullptr;
}

/** The area of `rect` (in `widget`'s coordinates) that is not clipped away by its ancestors. */
qint64 visibleArea(const QWidget *widget, QRect rect)
{
    for (int steps = 0; widget && steps < kMaxWalkSteps; ++steps) {
        rect &= widget->rect();
        if (rect.isEmpty() || widget->isWindow())
            break;
        rect.translate(widget->pos());
        widget = widget->parentWidget();
    }
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

struct Candidate
{
    QWidget *page = nullptr;
    qint64 area = 0;
    int depth = 0;
};

class ContainerSearch
{
public:
    std::vector<Candidate> found;

    /** Looks at `widget` and, unless it is a container, at what its layouts or children hold. */
    void visit(QWidget *widget, int depth)
    {
        if (depth > kMaxWalkSteps || !widget->isVisible() || widget->property(kOwnLayerProperty).toBool())
            return;
        bool isContainer = false;
        if (QWidget *page = pageOfContainer(widget, &isContainer)) {
            add(page, visibleArea(widget, widget->rect()), depth);
            return;
        }
        if (isContainer)
            return;
        if (QLayout *layout = widget->layout()) {
            visitLayout(layout, widget, depth);
            return;
        }
        // No layout: the children are placed by hand (a scroll area's content, a splitter's panes).
        for (QObject *child : widget->children()) {
            if (child->isWidgetType()) {
                auto *childWidget = static_cast<QWidget *>(child);
                if (!childWidget->isWindow() && !childWidget->isHidden())
                    visit(childWidget, depth + 1);
            }
        }
    }

private:
    void visitLayout(QLayout *layout, QWidget *owner, int depth)
    {
        if (auto *stacked = qobject_cast<QStackedLayout *>(layout)) {
            observePages(stacked);
            if (QWidget *page = stacked->currentWidget(); page && page->isVisible())
                add(page, visibleArea(owner, stacked->geometry()), depth);
            return;
        }
        for (int i = 0, count = layout->count(); i < count; ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (!item)
                continue;
            if (QWidget *child = item->widget()) {
                if (!child->isWindow() && !child->isHidden())
                    visit(child, depth + 1);
            } else if (QLayout *sub = item->layout()) {
                visitLayout(sub, owner, depth);
            }
        }
    }

    void add(QWidget *page, qint64 area, int depth)
    {
        if (area > 0)
            found.push_back({page, area, depth});
    }
};

/** Where a screen's containers are looked for: the screen, and a main window's docked widgets beside its centre. */
QList<QWidget *> searchRoots(QWidget *screen)
{
    QMainWindow *mainWindow = qobject_cast<QMainWindow *>(screen);
    if (!mainWindow && screen->parentWidget() && screen->parentWidget()->isWindow())
        mainWindow = qobject_cast<QMainWindow *>(screen->parentWidget());
    if (mainWindow && screen != mainWindow && mainWindow->centralWidget() != screen)
        mainWindow = nullptr;
    if (!mainWindow)
        return {screen};
    QList<QWidget *> roots;
    if (QWidget *centre = mainWindow->centralWidget())
        roots.append(centre);
    for (QObject *child : mainWindow->children()) {
        auto *dock = qobject_cast<QDockWidget *>(child);
        if (dock && !dock->isWindow() && dock->isVisible())
            roots.append(dock);
    }
    return roots;
}

/** The page the screen's containers show, chosen by area, then depth, then order. */
QWidget *chosenPage(QWidget *screen, bool withSplit)
{
    ContainerSearch search;
    for (QWidget *root : searchRoots(screen)) {
        // The split step belongs to the screen itself; a splitter further down is only a layout.
        if (auto *split = qobject_cast<QSplitter *>(root); split && withSplit && root == screen) {
            if (QWidget *pane = lastPane(split))
                search.found.push_back({pane, visibleArea(split, split->rect()), 0});
            continue;
        }
        search.visit(root, 0);
    }
    const Candidate *best = nullptr;
    for (const Candidate &candidate : search.found) {
        if (!best || candidate.area > best->area || (candidate.area == best->area && candidate.depth > best->depth))
            best = &candidate;
    }
    return best ? best->page : nullptr;
}

/** The visible modal dialog presented over `window`: on the chain of owners below the top modal window. */
QWidget *presentedDialog(QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    for (int steps = 0; modal && steps < kMaxWalkSteps; ++steps) {
        QWidget *owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
        if (owner == window)
            return modal->isVisible() && modal != window ? modal : nullptr;
        modal = owner;
    }
    return nullptr;
}

QString withoutMnemonic(QString text)
{
    // "&General" shows as "General"; "&&" is a literal ampersand.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&')
            text.remove(i, 1);
    }
    return text;
}

/** The title the user sees for a screen: its tab, tool box item, wizard page or window title. */
QString titleOf(const QWidget *screen)
{
    const QWidget *parent = screen->parentWidget();
    for (int steps = 0; parent && steps < 3; ++steps, parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<const QTabWidget *>(parent)) {
            if (const int index = tabs->indexOf(const_cast<QWidget *>(screen)); index >= 0)
                return withoutMnemonic(tabs->tabText(index));
        }
        if (auto *box = qobject_cast<const QToolBox *>(parent)) {
            if (const int index = box->indexOf(const_cast<QWidget *>(screen)); index >= 0)
                return withoutMnemonic(box->itemText(index));
        }
    }
    if (auto *page = qobject_cast<const QWizardPage *>(screen); page && !page->title().isEmpty())
        return page->title();
    return screen->windowTitle();
}

QString asName(const QString &text)
{
    return text.simplified().left(kMaxTitleNameLength).trimmed();
}

} // namespace

QWidget *VLDScreenModel::keyWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active->window();
    // Without an active window (another application has the focus, or no window system): the
    // window that came to the front last.
    for (const QPointer<QWidget> &window : std::as_const(state().frontOrder)) {
        if (window && window->isVisible() && isOrdinaryWindow(window))
            return window;
    }
    // Nothing came to the front since the SDK loaded: the last visible window Qt knows of.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isVisible() && isOrdinaryWindow(*it))
            return *it;
    }
    return nullptr;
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
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window)) {
        QWidget *centre = mainWindow->centralWidget();
        const bool canvas = centre && isStockQtClass(centre)
            && (centre->metaObject() == &QWidget::staticMetaObject || centre->metaObject() == &QFrame::staticMetaObject)
            && !qobject_cast<QStackedLayout *>(centre->layout());
        return centre && !canvas ? centre : window;
    }
    return window;
}

QWidget *VLDScreenModel::visibleScreen(QWidget *root, bool withSplit)
{
    QWidget *screen = root;
    for (int steps = 0; screen && steps < kMaxWalkSteps; ++steps) {
        // A system dialog is a screen of its own, whatever it holds.
        if (isNeverLogged(screen))
            return screen;
        QWidget *next = chosenPage(screen, withSplit);
        if (!next) {
            if (QWidget *dialog = presentedDialog(screen->window()))
                next = rootScreen(dialog);
        }
        if (!next || next == screen)
            return screen;
        screen = next;
    }
    return screen;
}

QWidget *VLDScreenModel::getUIViewController()
{
    return visibleScreen(rootScreen(keyWindow()));
}

void VLDScreenModel::markAsOwnLayer(QWidget *layer)
{
    layer->setProperty(kOwnLayerProperty, true);
    screenMayHaveChanged();
}

bool VLDScreenModel::isStockQtClass(const QObject *screen)
{
    if (!screen)
        return false;
    // Qt names its classes Q followed by a capital letter, outside any namespace.
    const char *name = screen->metaObject()->className();
    return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z' && !std::strchr(name, ':');
}

QString VLDScreenModel::screenName(const QObject *screen)
{
    if (!screen)
        return {};
    if (isStockQtClass(screen)) {
        if (const QString name = asName(screen->objectName()); !name.isEmpty())
            return name;
        if (screen->isWidgetType()) {
            if (const QString title = asName(titleOf(static_cast<const QWidget *>(screen))); !title.isEmpty())
                return title;
        }
    }
    return VLDSDKUtilities::classNameForViewController(screen);
}

const VLDScreenModel::Current &VLDScreenModel::current()
{
    State &s = state();
    // A screen that went away without a hide event (deleted) is a change too.
    if (!s.valid || !s.changesReported || (!s.current.screen && !s.current.name.isEmpty())) {
        QWidget *screen = getUIViewController();
        s.current.screen = screen;
        s.current.name = screenName(screen);
        s.current.logged = screen && !isNeverLogged(screen);
        s.valid = true;
    }
    return s.current;
}

void VLDScreenModel::screenMayHaveChanged()
{
    state().valid = false;
}

void VLDScreenModel::windowCameToFront(QWidget *window)
{
    if (!window || !window->isWindow() || !isOrdinaryWindow(window))
        return;
    auto &order = state().frontOrder;
    order.removeIf([window](const QPointer<QWidget> &entry) { return !entry || entry == window; });
    order.prepend(window);
    while (order.size() > kFrontOrderLength)
        order.removeLast();
}

void VLDScreenModel::setChangesReported(bool reported)
{
    state().changesReported = reported;
    state().valid = false;
}

QWidget *VLDCurrentViewController::fetch()
{
    return visibleViewController(VLDScreenModel::rootScreen(VLDScreenModel::currentKeyWindow()));
}

QWidget *VLDCurrentViewController::visibleViewController(QWidget *root)
{
    return VLDScreenModel::visibleScreen(root, false);
}
