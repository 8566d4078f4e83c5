// Hosts laid out as common Qt programs are, walked page by page by a user's input and by the
// program's own code: the session log must hold one visit per page, under a meaningful name.
#include "TestSupport.h"

#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizard>

#include <memory>

using namespace vld::test;

// Pages and windows of the hosts, classes of their own as their programs have them.
class ConfigDialog : public QDialog { Q_OBJECT };
class ConfigurationPage : public QWidget { Q_OBJECT };
class UpdatePage : public QWidget { Q_OBJECT };
class QueryPage : public QWidget { Q_OBJECT };
class TabDialog : public QDialog { Q_OBJECT };
class EditorWindow : public QMainWindow { Q_OBJECT };
class FeedWindow : public QMainWindow { Q_OBJECT };
class SplashPage : public QWidget { Q_OBJECT };
class LoginPage : public QWidget { Q_OBJECT };
class FeedPage : public QWidget { Q_OBJECT };
class InspectorWindow : public QWidget { Q_OBJECT };
class CanvasPage : public QWidget { Q_OBJECT };
class PreviewPage : public QWidget { Q_OBJECT };

namespace {

/** One move from page to page, made as a user makes it and as the program's code makes it. */
struct Step
{
    std::function<void()> byInput;
    std::function<void()> byCode;
};

struct Host
{
    std::unique_ptr<QWidget> window;
    std::vector<Step> steps;
    /** The visits the walk logs: the first page, then one per step that changes the screen. */
    QStringList visits;
};

void click(QWidget *widget, QPoint at = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

Step clickTab(QTabWidget *tabs, int index)
{
    return {[tabs, index] { click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center()); },
            [tabs, index] { tabs->setCurrentIndex(index); }};
}

QAbstractButton *buttonWithText(QWidget *within, const QString &text)
{
    for (QAbstractButton *button : within->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/** Pages in a stacked widget inside the dialog's layouts, switched by a list beside it. */
Host settingsDialog()
{
    auto *dialog = new ConfigDialog;
    auto *contents = new QListWidget;
    contents->addItems({QStringLiteral("Configuration"), QStringLiteral("Update"), QStringLiteral("Query")});
    contents->setMaximumWidth(120);
    auto *pages = new QStackedWidget;
    pages->addWidget(new ConfigurationPage);
    pages->addWidget(new UpdatePage);
    pages->addWidget(new QueryPage);
    QObject::connect(contents, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    auto *horizontal = new QHBoxLayout;
    horizontal->addWidget(contents);
    horizontal->addWidget(pages, 1);
    auto *main = new QVBoxLayout(dialog);
    main->addLayout(horizontal);
    main->addWidget(new QDialogButtonBox(QDialogButtonBox::Close));
    const auto row = [contents](int index) {
        return Step{[contents, index] { click(contents->viewport(), contents->visualItemRect(contents->item(index)).center()); },
                    [contents, index] { contents->setCurrentRow(index); }};
    };
    return {std::unique_ptr<QWidget>(dialog), {row(1), row(2), row(0)},
            {"ConfigurationPage", "UpdatePage", "QueryPage", "ConfigurationPage"}};
}

/** Stock pages in a tab widget in the dialog's layout: named by their tab texts. */
Host tabDialog()
{
    auto *dialog = new TabDialog;
    auto *tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("&General"));
    tabs->addTab(new QWidget, QStringLiteral("Permissions"));
    tabs->addTab(new QWidget, QStringLiteral("Applications"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tabs);
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    return {std::unique_ptr<QWidget>(dialog), {clickTab(tabs, 1), clickTab(tabs, 2), clickTab(tabs, 0)},
            {"General", "Permissions", "Applications", "General"}};
}

/** Stock wizard pages with titles. */
Host wizard()
{
    auto *wizard = new QWizard;
    wizard->setWizardStyle(QWizard::ClassicStyle);
    for (const char *title : {"Introduction", "Registration", "Conclusion"}) {
        auto *page = new QWizardPage;
        page->setTitle(QString::fromLatin1(title));
        wizard->addPage(page);
    }
    const Step next{[wizard] { click(wizard->button(QWizard::NextButton)); }, [wizard] { wizard->next(); }};
    const Step back{[wizard] { click(wizard->button(QWizard::BackButton)); }, [wizard] { wizard->back(); }};
    return {std::unique_ptr<QWidget>(wizard), {next, next, back}, {"Introduction", "Registration", "Conclusion", "Registration"}};
}

/**
 * A splitter in the centre, holding a file tree and a tab widget of documents, and a dock holding
 * a stack of panels: the documents fill more of the window, so they are the screen, and the
 * panels' changes log nothing.
 */
Host editorWithDock()
{
    auto *window = new EditorWindow;
    auto *documents = new QTabWidget;
    for (const char *file : {"main.cpp", "README.md"}) {
        auto *editor = new QTextEdit;
        editor->setObjectName(QString::fromLatin1(file));
        documents->addTab(editor, QStringLiteral("tab"));
    }
    auto *split = new QSplitter;
    split->addWidget(new QTreeWidget);
    split->addWidget(documents);
    window->setCentralWidget(split);
    auto *panels = new QStackedWidget;
    panels->addWidget(new QListWidget);
    panels->addWidget(new QTreeWidget);
    auto *switchPanel = new QPushButton(QStringLiteral("Outline"));
    QObject::connect(switchPanel, &QPushButton::clicked, panels, [panels] { panels->setCurrentIndex(1); });
    auto *dockContent = new QWidget;
    auto *dockLayout = new QVBoxLayout(dockContent);
    dockLayout->addWidget(switchPanel);
    dockLayout->addWidget(panels);
    auto *dock = new QDockWidget(QStringLiteral("Panels"));
    dock->setWidget(dockContent);
    dock->setMaximumWidth(140);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    const Step panel{[switchPanel] { click(switchPanel); }, [panels] { panels->setCurrentIndex(1); }};
    return {std::unique_ptr<QWidget>(window), {clickTab(documents, 1), panel, clickTab(documents, 0)},
            {"main.cpp", "README.md", "main.cpp"}};
}

/** Two stock sub-windows named by their window titles; the current one is the screen. */
Host mdiWindow()
{
    auto *window = new QMainWindow;
    auto *area = new QMdiArea;
    window->setCentralWidget(area);
    QMdiSubWindow *subWindows[2];
    int index = 0;
    for (const char *title : {"Letter", "Invoice"}) {
        auto *text = new QTextEdit;
        text->setWindowTitle(QString::fromLatin1(title));
        subWindows[index] = area->addSubWindow(text);
        subWindows[index]->setGeometry(index * 150, index * 150, 200, 200);
        ++index;
    }
    area->setActiveSubWindow(subWindows[0]);
    const auto activate = [area](QMdiSubWindow *sub) {
        return Step{[sub] { click(static_cast<QTextEdit *>(sub->widget())->viewport()); }, [area, sub] { area->setActiveSubWindow(sub); }};
    };
    return {std::unique_ptr<QWidget>(window), {activate(subWindows[1]), activate(subWindows[0])}, {"Letter", "Invoice", "Letter"}};
}

/** Pages that a timer switches in, as a splash screen gives way to the log-in and the feed. */
Host timerPages()
{
    auto *window = new FeedWindow;
    auto *pages = new QStackedWidget;
    pages->addWidget(new SplashPage);
    pages->addWidget(new LoginPage);
    pages->addWidget(new FeedPage);
    window->setCentralWidget(pages);
    const auto after = [pages](int index) {
        return Step{[pages, index] {
                        // The user's tap only starts the timer that changes the page.
                        auto *tap = new QPushButton(pages->currentWidget());
                        QObject::connect(tap, &QPushButton::clicked, pages, [pages, index] {
                            QTimer::singleShot(1, pages, [pages, index] { pages->setCurrentIndex(index); });
                        });
                        tap->show();
                        click(tap);
                        waitUntil([pages, index] { return pages->currentIndex() == index; });
                    },
                    [pages, index] {
                        QTimer::singleShot(1, pages, [pages, index] { pages->setCurrentIndex(index); });
                        waitUntil([pages, index] { return pages->currentIndex() == index; });
                    }};
    };
    return {std::unique_ptr<QWidget>(window), {after(1), after(2)}, {"SplashPage", "LoginPage", "FeedPage"}};
}

/**
 * A tool box of stock sections beside a small stacked layout nested in the window's layout: the
 * tool box is larger, so its sections are the screen, named by their item texts.
 */
Host toolBoxBesideStackedLayout()
{
    auto *window = new InspectorWindow;
    auto *box = new QToolBox;
    box->addItem(new QWidget, QStringLiteral("Colours"));
    box->addItem(new QWidget, QStringLiteral("&Brushes"));
    auto *previews = new QStackedLayout;
    previews->addWidget(new CanvasPage);
    previews->addWidget(new PreviewPage);
    auto *switchPreview = new QPushButton(QStringLiteral("Preview"));
    QObject::connect(switchPreview, &QPushButton::clicked, window, [previews] { previews->setCurrentIndex(1); });
    auto *side = new QVBoxLayout;
    side->addWidget(switchPreview);
    side->addLayout(previews);
    auto *layout = new QHBoxLayout(window);
    layout->addWidget(box, 3);
    layout->addLayout(side, 1);
    const auto section = [box](int index, const QString &text) {
        return Step{[box, text] { click(buttonWithText(box, text)); }, [box, index] { box->setCurrentIndex(index); }};
    };
    const Step preview{[switchPreview] { click(switchPreview); }, [previews] { previews->setCurrentIndex(1); }};
    return {std::unique_ptr<QWidget>(window), {section(1, QStringLiteral("&Brushes")), preview, section(0, QStringLiteral("Colours"))},
            {"Colours", "Brushes", "Colours"}};
}

/** Pages in a stacked layout that is the window's own layout. */
Host stackedLayoutWindow()
{
    auto *window = new InspectorWindow;
    auto *pages = new QStackedLayout(window);
    pages->addWidget(new CanvasPage);
    pages->addWidget(new PreviewPage);
    auto *toPreview = new QPushButton(QStringLiteral("Preview"), pages->widget(0));
    QObject::connect(toPreview, &QPushButton::clicked, window, [pages] { pages->setCurrentIndex(1); });
    return {std::unique_ptr<QWidget>(window), {{[toPreview] { click(toPreview); }, [pages] { pages->setCurrentIndex(1); }}},
            {"CanvasPage", "PreviewPage"}};
}

struct HostCase
{
    const char *name;
    Host (*build)();
};

const HostCase kHosts[] = {
    {"settings dialog", settingsDialog},
    {"tab dialog", tabDialog},
    {"wizard", wizard},
    {"editor with a dock", editorWithDock},
    {"MDI window", mdiWindow},
    {"pages switched by a timer", timerPages},
    {"tool box beside a stacked layout", toolBoxBesideStackedLayout},
    {"stacked layout window", stackedLayoutWindow},
};

QStringList loggedNames()
{
    QStringList names;
    for (const Json &entry : VLDSDKUserDefaults::sessionLog())
        names.append(vld::json::toString(entry[0]));
    return names;
}

} // namespace

class HostLayouts : public SdkTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        auto &store = VLDSDKDataStore::shared();
        store.setIsClientActive(true);
        store.setAutoTracking(true);
        // No names are resolved: every visit stays in the log under its name.
        server.script(QStringLiteral("setViewName"), FakeReply::parseError(141, QStringLiteral("not now")));
    }
};

TEST_P(HostLayouts, EveryPageIsOneVisitUnderAMeaningfulName)
{
    const bool byInput = GetParam();
    for (const HostCase &hostCase : kHosts) {
        SCOPED_TRACE(hostCase.name);
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        VLDSDKDataStore::shared().setPreviousView(QString());
        Host host = hostCase.build();
        host.window->resize(640, 480);
        host.window->show();
        QApplication::setActiveWindow(host.window.get());
        drainEvents();
        for (const Step &step : host.steps) {
            (byInput ? step.byInput : step.byCode)();
            drainEvents();
        }
        EXPECT_EQ(loggedNames(), host.visits);
        host.window->hide();
        drainEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(WalkedBy, HostLayouts, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Input" : "Code"; });

#include "host_layouts_test.moc"
