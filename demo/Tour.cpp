#include "Tour.h"

#include "ShopScreens.h"

#include <VLDFieldLens.h>
#include <platform/VLDAppLifecycle.h>
#include <platform/VLDPlatform.h>
#include <sdk/VLDSDKDataStore.h>
#include <sdk/VLDSDKUserDefaults.h>
#include <survey/SurveyNavigationView.h>
#include <survey/SurveyPackViewController.h>
#include <tracking/VLDScreenshot.h>
#include <tasks/VLDSurveyPromptViewController.h>
#include <widgets/LikertTableViewCell.h>
#include <widgets/SurveyBaseTableViewCell.h>
#include <widgets/VLDAnimatedSelectionBox.h>
#include <widgets/VLDMultipleChoiceButton.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

/** Time for the SDK to see each screen and send what it sends, as a person lingers on a screen. */
constexpr int kPauseMs = 700;
/** How long the tour waits for the SDK to reach its backend. */
constexpr int kBackendWaitMs = 20'000;
/** How long a step that takes a while may take. */
constexpr int kLongStepMs = 60'000;
/** How often the tour looks at the survey pack, and so how long it spends on each page. */
constexpr int kSurveyPageMs = 400;

} // namespace

Tour::Tour(ShopWindow &window, const QDir &screenshots)
    : m_window(window)
    , m_screenshots(screenshots)
{
    QTabBar *tabBar = m_window.tabs->tabBar();
    const auto clickTab = [this, tabBar](int index) {
        return [this, tabBar, index] { click(tabBar, tabBar->tabRect(index).center()); };
    };
    m_steps = {
        // The backend offers a full survey pack as soon as the session starts: answer it.
        {QStringLiteral("00a-survey-pack-done"), [this] { answerSurveyPack(); }, [this] { return surveyPackDone(); }},
        // A new segment of the session may show a survey again.
        {QStringLiteral("00b-background"), [this] { background(true); }},
        {QStringLiteral("00c-back-from-background"), [this] { background(false); }},
        {QStringLiteral("01-home"), [this] { click(m_window.home); }},
        {QStringLiteral("02-catalogue"), [this] { click(m_window.home->browseButton); }},
        // The backend targets a short survey at the catalogue: answer it as a shopper would.
        {QStringLiteral("02a-survey-agree"), [this] {
             if (auto *likert = surveyPart<VLDLikertRow>())
                 click(likert->marks.value(3));
         }},
        {QStringLiteral("02b-survey-likely"), [this] {
             clickButton(surveyPart<VLDSurveyPromptViewController>(), QStringLiteral("Next"));
             QTimer::singleShot(kPauseMs / 2, this, [this] {
                 if (auto *slider = surveyPart<QSlider>())
                     slider->setValue(slider->maximum() - 1);
             });
         }},
        {QStringLiteral("02c-survey-sent"), [this] { clickButton(surveyPart<VLDSurveyPromptViewController>(), QStringLiteral("Next")); }},
        {QStringLiteral("03-product"), [this] {
             QListWidget *list = m_window.catalogue->products;
             click(list->viewport(), list->visualItemRect(list->item(0)).center());
         }},
        {QStringLiteral("04-checkout"), [this] { click(m_window.details->buyButton); }},
        {QStringLiteral("05-payment"), [this] { click(m_window.checkout->payButton); }},
        {QStringLiteral("06-home-again"), [this] { click(m_window.payment->doneButton); }},
        {QStringLiteral("07-orders"), clickTab(1)},
        {QStringLiteral("08-profile"), clickTab(2)},
        {QStringLiteral("09-gold-plan"), [this] { click(m_window.profile->goldButton); }},
        {QStringLiteral("10-settings"), clickTab(3)},
        {QStringLiteral("11-help"), clickTab(4)},
        {QStringLiteral("12-background"), [this] { background(true); }},
        {QStringLiteral("13-back-from-background"), [this] { background(false); }},
        {QStringLiteral("14-shop"), clickTab(0)},
    };
}

void Tour::start()
{
    // The tour starts once the SDK has reached its backend (or gave up waiting), so that every
    // screen it walks through can be recorded.
    auto *waiting = new QTimer(this);
    auto *deadline = new QElapsedTimer;
    deadline->start();
    connect(waiting, &QTimer::timeout, this, [this, waiting, deadline] {
        if (!VLDSDKDataStore::shared().isClientActive() && deadline->elapsed() < kBackendWaitMs)
            return;
        waiting->deleteLater();
        delete deadline;
        QTimer::singleShot(kPauseMs, this, [this] { runStep(0); });
    });
    waiting->start(100);
}

void Tour::runStep(int index)
{
    if (index >= m_steps.size()) {
        qInfo().noquote() << "VLD demo device:" << VLDSDKUserDefaults::deviceId();
        QApplication::quit(); // going away sends the last session record, as going to the background does
        return;
    }
    m_steps[index].action();
    if (!m_steps[index].done) {
        finishStep(index);
        return;
    }
    auto *waiting = new QTimer(this);
    auto *deadline = new QElapsedTimer;
    deadline->start();
    connect(waiting, &QTimer::timeout, this, [this, index, waiting, deadline] {
        if (!m_steps[index].done() && deadline->elapsed() < kLongStepMs)
            return;
        waiting->deleteLater();
        delete deadline;
        finishStep(index);
    });
    waiting->start(100);
}

void Tour::finishStep(int index)
{
    QTimer::singleShot(kPauseMs, this, [this, index] {
        capture(m_steps[index].name);
        runStep(index + 1);
    });
}

void Tour::answerSurveyPack()
{
    auto *walker = new QTimer(this);
    connect(walker, &QTimer::timeout, this, [this, walker] {
        auto *runner = m_window.findChild<SurveyPackViewController *>();
        if (!runner || !runner->isVisible()) {
            m_surveyPackGone = m_surveyPackSeen;
            if (m_surveyPackGone)
                walker->deleteLater();
            return;
        }
        SurveyNavigationView *bar = runner->navigationView();
        SurveyBaseTableViewCell *page = runner->cellAtPage(runner->visibleCollectionViewCellIndex);
        if (!bar || !page)
            return;
        if (!m_surveyPackSeen) {
            m_surveyPackSeen = true;
            capture(QStringLiteral("00-survey-pack-opening"));
        }
        if (m_surveyAnswerToCapture) {
            m_surveyAnswerToCapture = false;
            capture(QStringLiteral("00-survey-pack-question"));
            return;
        }
        // The one required question of the way through: how often the shopper shops. Chosen once:
        // a second tap on a chosen answer takes it back.
        if (!m_surveyQuestionAnswered && page->data && page->data->required) {
            for (auto *choice : page->findChildren<VLDMultipleChoiceButton *>()) {
                if (choice->choiceText() == u"Monthly") {
                    click(choice);
                    m_surveyQuestionAnswered = true;
                    m_surveyAnswerToCapture = true; // once the choice has drawn itself as chosen
                    return;
                }
            }
        }
        if (bar->isNextShown() && bar->nextButton()->isEnabled())
            click(bar->nextButton());
        else if (bar->isSkipShown())
            click(bar->skipButton());
    });
    walker->start(kSurveyPageMs);
}

bool Tour::surveyPackDone() const
{
    return m_surveyPackGone;
}

template<typename Part>
Part *Tour::surveyPart() const
{
    auto *sheet = m_window.findChild<VLDSurveyPromptViewController *>();
    if (!sheet || !sheet->isVisible())
        return nullptr;
    if constexpr (std::is_same_v<Part, VLDSurveyPromptViewController>)
        return sheet;
    else
        return sheet->findChild<Part *>();
}

void Tour::clickButton(QWidget *within, const QString &text)
{
    if (!within)
        return;
    for (QAbstractButton *button : within->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == text) {
            click(button);
            return;
        }
    }
}

void Tour::click(QWidget *widget)
{
    if (widget)
        click(widget, widget->rect().center());
}

void Tour::click(QWidget *widget, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

void Tour::background(bool inBackground)
{
    // What the window system reports when the user switches to another application and back.
    QMetaObject::invokeMethod(&VLDPlatform::lifecycle(), "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, inBackground ? Qt::ApplicationHidden : Qt::ApplicationActive));
}

void Tour::capture(const QString &name)
{
    // What a person sees: the window with any dialog open over it.
    vld::screenshot::drawWindow(&m_window).save(m_screenshots.filePath(name + QStringLiteral(".png")));
}
