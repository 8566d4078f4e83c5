#include "Tour.h"

#include "ShopScreens.h"

#include <VLDFieldLens.h>
#include <forum/VLDForumRecords.h>
#include <forum/VLDKnollCommentCreationViewController.h>
#include <forum/VLDKnollForumPostListViewController.h>
#include <forum/VLDKnollForumPostViewController.h>
#include <forum/VLDKnollForumProfileViewController.h>
#include <forum/VLDKnollForumSectionViewController.h>
#include <forum/VLDKnollPostCreationViewController.h>
#include <platform/VLDAppLifecycle.h>
#include <platform/VLDCaptureDevices.h>
#include <platform/VLDMicrophone.h>
#include <platform/VLDLocationService.h>
#include <platform/VLDPlatform.h>
#include <recording/VLDScreenRecordManager.h>
#include <sdk/VLDSDKDataStore.h>
#include <sdk/VLDSDKUserDefaults.h>
#include <runner/SurveyNavigationView.h>
#include <runner/SurveyPackViewController.h>
#include <tracking/VLDScreenshot.h>
#include <tasks/VLDSurveyPromptViewController.h>
#include <ui/VLDAlertController.h>
#include <ui/VLDPopupManager.h>
#include <widgets/ImageUploadTableViewCell.h>
#include <widgets/LikertTableViewCell.h>
#include <widgets/LocationTableViewCell.h>
#include <widgets/OpinionScaleTableViewCell.h>
#include <widgets/RecordingTableViewCell.h>
#include <widgets/SurveyBaseTableViewCell.h>
#include <widgets/StarTableViewCell.h>
#include <widgets/VLDAnimatedSelectionBox.h>
#include <widgets/VLDImagePickerManager.h>
#include <widgets/VLDMultipleChoiceButton.h>
#include <widgets/VLDRecordingButtonView.h>
#include <widgets/VLDRecordingSurveyViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#ifdef VLD_DEMO_WEB_HELP
#include <QWebEngineView>
#endif

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

/** Time for the SDK to see each screen and send what it sends, as a person lingers on a screen. */
constexpr int kPauseMs = 700;
/** How long the tour waits for the SDK to reach its backend. */
constexpr int kBackendWaitMs = 20'000;
/** How long a step that takes a while may take. */
constexpr int kLongStepMs = 120'000;
/** How often the tour looks at the survey pack, and so how long it spends on each page. */
constexpr int kSurveyPageMs = 400;
/** How long the screen recording of the intercept runs. */
constexpr int kRecordingMs = 3000;
/** How long the shopper is away from the shop between the two visits of the survey pack. */
constexpr int kAwayMs = 2000;
/**
 * What the shopper says into the microphone when asked about the last order: words the speech
 * models installed here make out in espeak-ng's American voice.
 */
constexpr char kSpokenAnswer[] = "The shop is very good. The order was late.";
/** Voice answers are recorded as 16-bit mono samples at this rate, the rate espeak-ng speaks at. */
constexpr int kVoiceRate = 22050;
/** How often the microphone is fed, and so how much sound goes in at a time. */
constexpr int kVoiceFeedMs = 100;
/** The question at which the first visit of the survey pack breaks off, in its second section. */
constexpr char kInterruptedAt[] = "Which features have you used?";
/** Where the shop is, for a computer that cannot tell where it is: the centre of Ghent. */
constexpr VLDCoordinate kShopPosition{51.0543, 3.7174};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

/**
 * Positions for the tour: the shop's own address, as a GPS receiver there would report it.
 * Place names still come from the offline city list.
 */
class ShopLocation final : public VLDLocationService
{
public:
    bool locationServicesEnabled() const override { return true; }
    Authorization authorizationStatus() const override { return Authorization::AuthorizedWhenInUse; }
    void requestWhenInUseAuthorization(AuthorizationHandler changed) override
    {
        QTimer::singleShot(0, qApp, [changed] { changed(Authorization::AuthorizedWhenInUse); });
    }
    void requestLocation(PositionHandler done) override
    {
        QTimer::singleShot(0, qApp, [done] { done(kShopPosition); });
    }
    void reverseGeocode(const VLDCoordinate &position, PlaceHandler done) override
    {
        VLDOfflineGeocoder::reverseGeocode(position, std::move(done));
    }
    bool canOpenSettings() const override { return false; }
    void openSettings() override {}
};

/** A visible label with this text under `root`. */
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

} // namespace

Tour::Tour(ShopWindow &window, const QDir &screenshots)
    : m_window(window)
    , m_screenshots(screenshots)
{
    QTabBar *tabBar = m_window.tabs->tabBar();
    const auto clickTab = [this, tabBar](int index) {
        return [this, tabBar, index] { click(tabBar, tabBar->tabRect(index).center()); };
    };
    // The help centre's pages, followed link by link in the web view (nothing to follow in a build
    // without Qt WebEngine).
    const auto followHelpLink = [this](const QString &id) {
        return [this, id] {
#ifdef VLD_DEMO_WEB_HELP
            m_window.help->pages->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id));
#else
            Q_UNUSED(id);
#endif
        };
    };
    const auto helpShows = [this](const QString &page) {
        return [this, page] { return !m_window.help->pages || m_helpPageLoaded == QUrl(QStringLiteral("qrc:/help/") + page); };
    };
#ifdef VLD_DEMO_WEB_HELP
    connect(m_window.help->pages, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            m_helpPageLoaded = m_window.help->pages->url();
    });
#endif
    m_steps = {
        // The backend offers an intercept at launch: record the screen while doing two tasks.
        {QStringLiteral("00-intercept-invitation"), [] {}, [this] { return visibleButton(QStringLiteral("I'm in")) != nullptr; }},
        {QStringLiteral("00-intercept-tasks"), [this] { clickAnywhere(QStringLiteral("I'm in")); },
         [this] { return visibleButton(QStringLiteral("Start recording")) != nullptr; }},
        {QStringLiteral("00-intercept-recording"), [this] {
             clickAnywhere(QStringLiteral("Start recording"));
             m_stepStartedMs = nowMs();
         }, [this] { return VLDScreenRecordManager::shared().isRecording() && nowMs() - m_stepStartedMs > kRecordingMs; }},
        // The recording ends from its status bubble; then the intercept asks how to reach the shopper.
        {QStringLiteral("00-intercept-contact"), [] { VLDScreenRecordManager::shared().onStopRecording(); },
         [this] {
             auto *alert = visible<VLDAlertController>();
             return alert && !alert->textFields().isEmpty();
         }},
        {QStringLiteral("00-intercept-confirmation"), [this] {
             if (auto *alert = visible<VLDAlertController>()) {
                 alert->textFields().constLast()->setText(QStringLiteral("alex@example.com"));
                 clickButton(alert, QStringLiteral("Confirm"));
             }
         }, [this] { return visibleButton(QStringLiteral("Edit")) != nullptr; }},
        // The upload shows its progress, then thanks the shopper.
        {QStringLiteral("00-intercept-sent"), [this] {
             clickAnywhere(QStringLiteral("Confirm"));
             m_stepStartedMs = nowMs();
         }, [this] {
             return showsText(&m_window, QStringLiteral("Thank you! All done."))
                 || (!visible<PopupBase>() && nowMs() - m_stepStartedMs > 5 * kPauseMs);
         }},
        // The shop starts a new session (as after signing in): the backend offers its surveys now
        // that the intercept was taken.
        {QStringLiteral("00-next-session"), [] {
             VLDSDK::shared().startNewSessionWithClientKey(QStringLiteral("vld-demo-client"), QStringLiteral("vld-demo-product"));
         }, [this] {
             auto *runner = m_window.findChild<SurveyPackViewController *>();
             return runner && runner->isVisible();
         }},
        // The full survey pack opens at once. The shopper answers the first section, starts on the
        // second and is called away: the pack closes half answered (it is continued at the end).
        {QStringLiteral("00a-survey-pack-interrupted"), [this] { answerSurveyPack(PackVisit::Interrupted); },
         [this] { return surveyPackDone(); }},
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
        {QStringLiteral("11-help"), clickTab(4), helpShows(QStringLiteral("index.html"))},
        {QStringLiteral("11a-help-orders"), followHelpLink(QStringLiteral("orders")), helpShows(QStringLiteral("orders.html"))},
        {QStringLiteral("11b-help-returns"), followHelpLink(QStringLiteral("returns")), helpShows(QStringLiteral("returns.html"))},
        {QStringLiteral("12-background"), [this] { background(true); }},
        {QStringLiteral("13-back-from-background"), [this] { background(false); }},
        {QStringLiteral("14-shop"), clickTab(0)},
        // The review prompt, the way the backend chose: five stars.
        {QStringLiteral("15-review"), [this, clickTab] {
             clickTab(2)();
             QTimer::singleShot(kPauseMs, this, [this] { click(m_window.profile->rateButton); });
         }, [this] { return surveyPart<VLDStarView>() != nullptr; }},
        {QStringLiteral("15a-review-rated"), [this] {
             if (auto *stars = surveyPart<VLDStarView>())
                 click(stars->stars.value(4));
         }},
        {QStringLiteral("15b-review-sent"), [this] { clickButton(surveyPart<VLDSurveyPromptViewController>(), QStringLiteral("Next")); },
         [this] { return !surveyPart<VLDSurveyPromptViewController>(); }},
        // The shoppers' community: read a section, write a post, comment on it and like it.
        {QStringLiteral("16-forum"), [this] { click(m_window.profile->communityButton); },
         [this] {
             auto *forum = visible<VLDKnollForumSectionViewController>();
             return forum && !forum->sections().empty();
         }},
        {QStringLiteral("16a-forum-section"), [this] {
             auto *forum = visible<VLDKnollForumSectionViewController>();
             for (const Json &section : forum ? forum->sections() : Json::array()) {
                 if (!vld::json::boolean(section, "isPrivate")) {
                     forum->openSection(VLDForumRecords::objectId(section));
                     break;
                 }
             }
         }, [this] {
             auto *posts = visible<VLDKnollForumPostListViewController>();
             return posts && posts->composeButton()->isEnabled();
         }},
        // A first post needs a forum profile.
        {QStringLiteral("16b-forum-profile"), [this] { click(visible<VLDKnollForumPostListViewController>()->composeButton()); },
         [this] { return visible<VLDKnollForumProfileViewController>() || visible<VLDKnollPostCreationViewController>(); }},
        {QStringLiteral("16c-forum-new-post"), [this] {
             if (auto *profile = visible<VLDKnollForumProfileViewController>()) {
                 profile->nickNameField()->setText(QStringLiteral("Alex"));
                 profile->selectIcon(QStringLiteral("icons8-raccoon-50.png"));
                 click(profile->saveButton());
             }
         }, [this] { return visible<VLDKnollPostCreationViewController>() != nullptr; }},
        {QStringLiteral("16d-forum-posted"), [this] {
             auto *editor = visible<VLDKnollPostCreationViewController>();
             editor->titleField()->setText(QStringLiteral("Gift wrapping, please"));
             editor->bodyView()->setPlainText(QStringLiteral("Could checkout offer gift wrapping? I buy most presents here."));
             click(editor->saveButton());
         }, [this] {
             auto *posts = visible<VLDKnollForumPostListViewController>();
             return posts && !visible<VLDKnollPostCreationViewController>() && !posts->posts().empty();
         }},
        {QStringLiteral("16e-forum-post"), [this] {
             auto *posts = visible<VLDKnollForumPostListViewController>();
             for (const Json &post : posts->posts()) {
                 if (vld::json::string(post, "postTitle") == u"Gift wrapping, please")
                     m_postId = VLDForumRecords::objectId(post);
             }
             posts->openPost(m_postId);
         }, [this] { return visible<VLDKnollForumPostViewController>() != nullptr; }},
        {QStringLiteral("16f-forum-comment"), [this] {
             if (auto *post = visible<VLDKnollForumPostViewController>())
                 click(post->findChild<QAbstractButton *>(QStringLiteral("commentButton")));
         },
         [this] { return visible<VLDKnollCommentCreationViewController>() != nullptr; }},
        {QStringLiteral("16g-forum-commented"), [this] {
             auto *editor = visible<VLDKnollCommentCreationViewController>();
             editor->textView()->setPlainText(QStringLiteral("A ribbon in the shop's colours would be lovely."));
             click(editor->saveButton());
         }, [this] {
             auto *post = visible<VLDKnollForumPostViewController>();
             return post && !visible<VLDKnollCommentCreationViewController>() && !post->comments().empty();
         }},
        {QStringLiteral("16h-forum-liked"), [this] { visible<VLDKnollForumPostViewController>()->toggleLike(); },
         [this] {
             auto *post = visible<VLDKnollForumPostViewController>();
             return post && VLDForumRecords::likeCount(post->post()) > 0;
         }},
        // Closing the forum closes every screen it opened.
        {QStringLiteral("17-forum-closed"), [this] {
             if (auto *forum = m_window.findChild<VLDKnollForumSectionViewController *>())
                 forum->dismiss();
         }, [this] { return !visible<VLDKnollForumPostViewController>(); }},
        // Away for a while: the shop treats a break of over a second as the end of a session
        // (as a break of ten minutes would be), so that the tour need not wait that long.
        {QStringLiteral("18-away"), [this] {
             VLDSDK::shared().setNewSessionInterval(1);
             background(true);
             m_stepStartedMs = nowMs();
         }, [this] { return nowMs() - m_stepStartedMs > kAwayMs; }},
        // Back: a new session, whose tasks hold the pack again, which offers to continue.
        {QStringLiteral("18a-survey-pack-continue-offer"), [this] {
             background(false);
             VLDSDK::shared().setNewSessionInterval(0); // the usual ten minutes again
         }, [this] { return visibleButton(QStringLiteral("Continue")) != nullptr; }},
        {QStringLiteral("18b-survey-pack-resumed"), [this] { clickAnywhere(QStringLiteral("Continue")); },
         [this] {
             auto *runner = m_window.findChild<SurveyPackViewController *>();
             return runner && runner->isVisible() && runner->cellAtPage(runner->visibleCollectionViewCellIndex) && !runner->isSubmitting();
         }},
        // The second section comes back with the answers given before the break: go on to the end.
        {QStringLiteral("18c-survey-pack-done"), [this] { answerSurveyPack(PackVisit::Resumed); }, [this] { return surveyPackDone(); }},
    };
}

void Tour::start()
{
    // A microphone the tour can speak into (a FIFO that feeds the default sound input), when the
    // machine was given one; see demo/virtual-microphone.sh.
    m_microphone = qEnvironmentVariable("VLD_DEMO_MICROPHONE");
    // The tour stands in the shop, whatever positioning the computer has (often none it can use).
    static ShopLocation shop;
    VLDPlatform::setLocationService(&shop);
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

void Tour::answerSurveyPack(PackVisit visit)
{
    m_packVisit = visit;
    m_surveyPackSeen = false;
    m_surveyPackGone = false;
    m_surveyPackClosing = false;
    // Pages of the first visit are gone; their addresses may come back for new pages.
    m_pagesAnswered.clear();
    m_capturedPages.clear();
    auto *walker = new QTimer(this);
    connect(walker, &QTimer::timeout, this, [this, walker] {
        auto *runner = m_window.findChild<SurveyPackViewController *>();
        if (!runner || !runner->isVisible()) {
            m_surveyPackGone = m_surveyPackSeen;
            if (m_surveyPackGone)
                walker->deleteLater();
            return;
        }
        if (m_surveyPackClosing)
            return;
        SurveyNavigationView *bar = runner->navigationView();
        SurveyBaseTableViewCell *page = runner->cellAtPage(runner->visibleCollectionViewCellIndex);
        if (!bar || !page)
            return;
        const QString prefix = m_packVisit == PackVisit::Interrupted ? QStringLiteral("00-survey-pack") : QStringLiteral("00-survey-pack-resumed");
        if (!m_surveyPackSeen) {
            m_surveyPackSeen = true;
            capture(prefix + QStringLiteral("-opening"));
        }
        if (m_surveyAnswerToCapture) {
            m_surveyAnswerToCapture = false;
            capture(prefix + QStringLiteral("-%1").arg(runner->visibleCollectionViewCellIndex, 2, 10, QLatin1Char('0')));
            return;
        }
        if (m_packVisit == PackVisit::Interrupted && page->data
            && vld::json::string(page->data->question, "text") == QLatin1String(kInterruptedAt)) {
            // Called away: the pack closes with the section half answered.
            for (QAbstractButton *close : m_window.findChildren<QAbstractButton *>(QStringLiteral("surveyCloseButton"))) {
                if (close->isVisible()) {
                    click(close);
                    m_surveyPackClosing = true;
                }
            }
            return;
        }
        if (!answerPage(page))
            return;
        // An answered page goes on with Next once the bar offers it, never with Skip, which
        // would drop the answer.
        if (bar->isNextShown() && bar->nextButton()->isEnabled())
            click(bar->nextButton());
        else if (bar->isSkipShown() && (!page->data || page->data->answer.empty()))
            click(bar->skipButton());
    });
    walker->start(kSurveyPageMs);
}

bool Tour::answerPage(SurveyBaseTableViewCell *page)
{
    if (!page->data)
        return true;
    const QString type = vld::json::string(page->data->question, "questionType");
    const QString text = vld::json::string(page->data->question, "text");
    const bool started = m_pagesAnswered.contains(page);
    const auto answered = [&] {
        m_pagesAnswered.insert(page);
        m_surveyAnswerToCapture = true; // once the answer has drawn itself
    };
    // A question answered by a service (place names, uploads): done once its answer came, and
    // after one more turn for the picture of it.
    const auto settled = [&](bool answerCame) {
        if (!answerCame)
            return false;
        if (m_capturedPages.contains(page))
            return true;
        m_capturedPages.insert(page);
        m_surveyAnswerToCapture = true;
        return false;
    };
    // A page that holds an answer given before a break keeps it.
    if (!started && !page->data->answer.empty() && type != u"location" && type != u"imageUpload")
        return true;
    const auto choose = [&](const QStringList &choices) {
        for (auto *choice : page->findChildren<VLDMultipleChoiceButton *>()) {
            if (choices.contains(choice->choiceText()))
                click(choice);
        }
    };
    if (type == u"multipleChoice" && page->data->required && !started) {
        // Every section is visited: daily shoppers see the opinion questions, and these two
        // features lead to the open questions (and from there to the recordings).
        choose(text.startsWith(QLatin1String("How often")) ? QStringList{QStringLiteral("Daily")}
                                                           : QStringList{QStringLiteral("Wish list"), QStringLiteral("Price alerts")});
        answered();
        return false;
    }
    if (type == u"range" && !started) {
        auto *slider = page->findChild<QSlider *>();
        if (!slider)
            return false; // not drawn yet
        slider->setValue(slider->maximum() - 1);
        answered();
        return false;
    }
    // The optional stars are given on the first visit only: after the break they are the answer
    // kept from before it.
    if (type == u"star" && !started && m_packVisit == PackVisit::Interrupted) {
        auto *stars = page->findChild<VLDStarView *>();
        if (!stars || stars->stars.size() < 4)
            return false; // not drawn yet
        click(stars->stars.value(3));
        answered();
        return false;
    }
    if (type == u"location") {
        auto *cell = qobject_cast<LocationTableViewCell *>(page);
        if (!started && cell) {
            click(cell->locationButton);
            m_pagesAnswered.insert(page);
            return false;
        }
        return settled(!page->data->answer.empty());
    }
    if (type == u"voice") {
        // Recorded and transcribed for real when the machine has a microphone the tour can speak
        // into; otherwise left out, as the question is optional.
        auto *cell = qobject_cast<RecordingTableViewCell *>(page);
        if (!cell || m_microphone.isEmpty() || !VLDCaptureDevices::microphone().isAvailable())
            return true;
        if (!started) {
            click(cell->recordButton);
            m_pagesAnswered.insert(page);
            return false;
        }
        if (auto *screen = visible<VLDRecordingSurveyViewController>()) {
            answerByVoice(screen);
            return false;
        }
        stopSpeaking();
        return settled(!page->data->answer.empty());
    }
    if (type == u"imageUpload") {
        auto *cell = qobject_cast<ImageUploadTableViewCell *>(page);
        if (!started && cell) {
            // A picture of the shopper's desk, then a short clip.
            prepareMedia();
            click(cell->addButton);
            QTimer::singleShot(kPauseMs, this, [this, cell = QPointer<ImageUploadTableViewCell>(cell)] {
                if (cell)
                    click(cell->addButton);
            });
            m_pagesAnswered.insert(page);
            return false;
        }
        return settled(page->data->answer.size() >= 2);
    }
    return true;
}

void Tour::answerByVoice(VLDRecordingSurveyViewController *screen)
{
    // The take runs to the question's length; the shopper speaks once it has begun, the answer is
    // confirmed once it is done.
    if (screen->recordingStatus == VLDRecordingSurveyViewController::Recording && m_voiceFeeder == nullptr)
        startSpeaking();
    if (screen->recordingStatus == VLDRecordingSurveyViewController::Recorded && screen->confirmButton->isEnabled()) {
        stopSpeaking();
        capture(QStringLiteral("00-survey-pack-resumed-voice-recorded"));
        click(screen->confirmButton);
    }
}

void Tour::startSpeaking()
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("--stdout"), QString::fromLatin1(kSpokenAnswer)});
    QByteArray speech;
    if (espeak.waitForFinished(30000) && espeak.exitCode() == 0) {
        const QByteArray wav = espeak.readAllStandardOutput();
        const qsizetype data = wav.indexOf("data");
        if (data >= 0)
            speech = wav.mid(data + 8);
    }
    if (speech.isEmpty())
        qWarning() << "The tour could not make its spoken answer (is espeak-ng installed?)";
    m_microphoneFd = ::open(QFile::encodeName(m_microphone).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_microphoneFd < 0)
        qWarning().noquote() << "The tour could not open its microphone" << m_microphone;
    // A moment of quiet, the sentence, then quiet until the take ends, at the pace a voice has.
    const QByteArray quiet(kVoiceRate * 2, '\0');
    m_voiceToSay = quiet + speech;
    m_voiceFeeder = new QTimer(this);
    connect(m_voiceFeeder, &QTimer::timeout, this, [this] {
        constexpr qsizetype chunk = qsizetype(kVoiceRate) * 2 * kVoiceFeedMs / 1000;
        if (m_voiceToSay.size() < chunk)
            m_voiceToSay.append(QByteArray(chunk, '\0'));
        if (m_microphoneFd < 0)
            return;
        const ssize_t written = ::write(m_microphoneFd, m_voiceToSay.constData(), size_t(chunk));
        if (written > 0)
            m_voiceToSay.remove(0, written);
    });
    m_voiceFeeder->start(kVoiceFeedMs);
    m_stepStartedMs = nowMs();
    QTimer::singleShot(int(speech.size() * 1000 / (kVoiceRate * 2)) + 1500, this, [this] {
        if (m_voiceFeeder)
            capture(QStringLiteral("00-survey-pack-resumed-voice-recording"));
    });
}

void Tour::stopSpeaking()
{
    delete m_voiceFeeder;
    m_voiceFeeder = nullptr;
    if (m_microphoneFd >= 0)
        ::close(m_microphoneFd);
    m_microphoneFd = -1;
    m_voiceToSay.clear();
}

void Tour::prepareMedia()
{
    const QDir folder(QDir::temp().filePath(QStringLiteral("vld-demo-media")));
    folder.mkpath(QStringLiteral("."));
    QImage desk(QSize(480, 320), QImage::Format_RGB32);
    desk.fill(QColor(0xE8, 0xE2, 0xD6));
    QPainter painter(&desk);
    painter.fillRect(QRect(40, 180, 400, 24), QColor(0x8B, 0x5A, 0x2B));
    painter.fillRect(QRect(150, 80, 180, 100), QColor(0x30, 0x30, 0x38));
    painter.fillRect(QRect(160, 90, 160, 80), QColor(0x5B, 0x8D, 0xEF));
    painter.end();
    const QString picture = folder.filePath(QStringLiteral("desk.jpg"));
    desk.save(picture, "JPEG", 85);
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    QFile::remove(clip);
    QFile::copy(QStringLiteral(":/demo/clip.mp4"), clip);
    QFile::setPermissions(clip, QFile::ReadOwner | QFile::WriteOwner);
    m_mediaFiles = {picture, clip};
    VLDImagePickerManager::setChooser([this] { return m_mediaFiles.isEmpty() ? QString() : m_mediaFiles.takeFirst(); });
}

QAbstractButton *Tour::visibleButton(const QString &text) const
{
    for (QAbstractButton *button : m_window.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && button->text() == text)
            return button;
    }
    return nullptr;
}

bool Tour::clickAnywhere(const QString &text)
{
    QAbstractButton *button = visibleButton(text);
    if (button)
        click(button);
    return button != nullptr;
}

template<typename Widget>
Widget *Tour::visible() const
{
    for (Widget *widget : m_window.findChildren<Widget *>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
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
    // Leaving starts from the shop's window in front: a dialog that closed may have left no window
    // with the focus, which the application counts as being away already.
    if (inBackground) {
        m_window.activateWindow();
        QMetaObject::invokeMethod(&VLDPlatform::lifecycle(), "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    }
    QMetaObject::invokeMethod(&VLDPlatform::lifecycle(), "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, inBackground ? Qt::ApplicationHidden : Qt::ApplicationActive));
}

void Tour::capture(const QString &name)
{
    // What a person sees: the window with any dialog open over it.
    vld::screenshot::drawWindow(&m_window).save(m_screenshots.filePath(name + QStringLiteral(".png")));
}
