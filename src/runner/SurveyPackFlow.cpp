#include "SurveyPackFlow.h"

#include "VLDSurveyNavigationController.h"
#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "survey/VLDSurveyCalls.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"
#include "widgets/SurveyAnswerDelegate.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/SurveyCellFactory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QTextEdit>

namespace {

constexpr int kCloseIconSide = 26;
/** Room kept below the line being typed when a growing answer scrolls its list. */
constexpr int kTypingMargin = 24;

} // namespace

SurveyPackFlow::SurveyPackFlow(QWidget *screen)
    : m_screen(screen)
    , m_answerDelegate(std::make_shared<SurveyAnswerDelegate>())
{
    // The rows hold the delegate weakly and the screen owns the rows, so `this` outlives every call.
    m_answerDelegate->didAnswer = [this](const Json &answer, const VLDSurveyDataObjectPtr &item) { didAnswer(answer, item); };
    m_answerDelegate->cancelAnswersForObject = [this](const VLDSurveyDataObjectPtr &item) { cancelAnswersForObject(item); };
    m_answerDelegate->imageUploadAnswersWithImages = [this](const QVariantList &images, const VLDSurveyDataObjectPtr &item) {
        imageUploadAnswersWithImages(images, item);
    };
    m_answerDelegate->recordingCreatedAtURL = [this](const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item) {
        recordingCreatedAtURL(file, seconds, item);
    };
    m_answerDelegate->reloadDataSourceWithOpenEndType = [this](const VLDSurveyDataObjectPtr &item) {
        didChangeAnswerTypeToOpenEndWithDataObject(item);
    };
    m_answerDelegate->didFinishedMultiGridAnswers = [this](const Json &answers, const VLDSurveyDataObjectPtr &item) {
        didFinishedMultiGridAnswers(answers, item);
    };
}

SurveyPackFlow::~SurveyPackFlow()
{
    // What the survey left in the SDK's folder (takes kept for playing back, also those too short
    // to be kept as an answer's recording) is of no use once it is closed; files in use are held.
    VLDLocalTempFiles::clearAllLocalTempFiles();
}

double SurveyPackFlow::nowSeconds()
{
    return double(VLDPlatform::clock().now().toMSecsSinceEpoch()) / 1000.0;
}

void SurveyPackFlow::keepCaretInSight(QScrollArea *list, int covered)
{
    QWidget *typing = QApplication::focusWidget();
    if (!typing || !list->widget() || !list->widget()->isAncestorOf(typing))
        return;
    auto *text = qobject_cast<QTextEdit *>(typing);
    const QRect caret = text ? text->cursorRect() : typing->rect();
    const QPoint centre = (text ? text->viewport() : typing)->mapTo(list->widget(), caret.center());
    // The margin applies above and below: the covered part below is kept clear by aiming lower.
    list->ensureVisible(centre.x(), centre.y() + covered / 2, 0, caret.height() / 2 + kTypingMargin + covered / 2);
}

void SurveyPackFlow::loadFirstSection()
{
    VLDLocalTempFiles::clearAllLocalTempFiles();
    if (isSingleQuestionMode()) {
        buildDataSource(Json{{"section", nullptr}, {"questions", Json::array({singleQuestion})}});
        return;
    }
    // Continuing, the pack resumes in the section the respondent stopped in; should the backend
    // no longer know that section, it starts from the first.
    const QString resumeAt = isContinued ? VLDSurveyAnswerStore::currentTempSectionIdForPackId(packId) : QString();
    requestSection(resumeAt);
}

void SurveyPackFlow::requestSection(const QString &resumeAt)
{
    QPointer<QWidget> guarded(m_screen);
    // Without a section there is nothing to show; the screen waits with its close button.
    VLDSurveyCalls::getFullSurveySections(packId,
        [guarded, this](const Json &reply) {
            if (guarded && VLDSurveyCalls::replyHasSection(reply))
                buildDataSource(reply);
        },
        [guarded, this, resumeAt](const Json &) {
            if (guarded && !resumeAt.isEmpty())
                requestSection(QString());
        },
        resumeAt);
}

void SurveyPackFlow::takeSection(const Json &reply)
{
    section = vld::json::member(reply, "section");
    ABTestingAssets = vld::json::array(reply, "ABTestingAsset");
    questions = vld::json::array(reply, "questions");
    sectionAssets = vld::json::array(reply, "assets");

    if (isSingleQuestionMode()) {
        dataSource = {VLDSurveyDataObject::initAsQuestion(singleQuestion, 0)};
        dataSource.front()->questionNumber = 1;
    } else {
        Json stored;
        if (isContinued) {
            const Json kept = VLDSurveyAnswerStore::tempAnswersForSurveyPack(packId);
            stored = vld::json::member(kept, vld::json::key(sectionId()));
        }
        dataSource = VLDSurveySectionDataSource::build(reply, stored);
    }
    totalQuestionCount = 0;
    for (const VLDSurveyDataObjectPtr &item : std::as_const(dataSource)) {
        if (item->type != QLatin1String(kSurveyItemAsset))
            ++totalQuestionCount;
    }
    invalidDataObjects.reset();
}

void SurveyPackFlow::installCloseButton()
{
    VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(m_screen);
    if (!navigation)
        return;
    m_closeButton = vld::ui::style::makeCloseButton(kCloseIconSide);
    m_closeButton->setObjectName(QStringLiteral("surveyCloseButton"));
    QObject::connect(m_closeButton, &QToolButton::clicked, m_screen, [this] { onDismiss(); });
    navigation->setLeftBarButtonItem(m_closeButton);
}

void SurveyPackFlow::setCloseEnabled(bool enabled)
{
    if (m_closeButton)
        m_closeButton->setEnabled(enabled);
}

SurveyBaseTableViewCell *SurveyPackFlow::makeSectionHeaderRow() const
{
    auto *header = new SurveyBaseTableViewCell;
    header->sectionInfo = section;
    header->setCell();
    header->setSectionInfo();
    header->setAttachmentArea();
    header->indexPath = {0, 0};
    return header;
}

SurveyBaseTableViewCell *SurveyPackFlow::makeItemRow(const VLDSurveyDataObjectPtr &item, int group, bool scrollSurvey) const
{
    SurveyBaseTableViewCell *cell = SurveyCellFactory::cellForDataObject(*item);
    const bool plainFrame = !cell;
    if (plainFrame)
        cell = new SurveyBaseTableViewCell;
    cell->data = item;
    cell->delegate = m_answerDelegate;
    cell->isScrollSurvey = scrollSurvey;
    cell->invalidQuestions = invalidDataObjects.value_or(VLDSurveyDataObjects());
    cell->ABTestingAssets = VLDSurveySectionDataSource::imageAssetsForDataObject(*item, ABTestingAssets);
    cell->setCell();
    if (plainFrame) {
        // No widget of this library answers this kind of item yet: the respondent still reads it
        // and, when it is optional, passes it.
        cell->setQuestionTitle();
        cell->setAttachmentArea();
        cell->setGuideLabel();
    }
    cell->indexPath = {group, item->index};
    cell->delegateViewController = m_screen;
    return cell;
}

void SurveyPackFlow::confirmSection()
{
    if (m_submitting || m_finishing)
        return;
    const VLDSurveyDataObjects invalid = itemsToCorrect();
    if (!invalid.isEmpty()) {
        invalidDataObjects = invalid;
        showInvalidItems();
        return;
    }
    const Json answers = VLDSurveyValidationManager::shared().getAnswersOnDataObjects(dataSource);
    if (isSingleQuestionMode())
        confirmSingleQuestion(answers);
    else
        submitSection(answers);
}

VLDSurveyDataObjects SurveyPackFlow::itemsToCorrect() const
{
    return VLDSurveyValidationManager::shared().invalidDataObjects(dataSource);
}

void SurveyPackFlow::confirmSingleQuestion(const Json &answers)
{
    // A lone question belongs to no section, so it is never sent as one: its answer goes to the
    // opener, or, when the opener takes none, the screen simply closes.
    if (!delegate.didFinishSingleQuestionForQuestionId || !answers.is_object() || answers.empty()) {
        dismissScreen();
        return;
    }
    showBusy(true);
    m_singleAnswerHandedOver = true;
    const VLDSurveyDataObjectPtr item = dataSource.front();
    QPointer<QWidget> guarded(m_screen);
    delegate.didFinishSingleQuestionForQuestionId(questionIdOf(*item), answers.begin().value(), item->question);
    // The question is answered: the screen goes (unless the opener closed it already).
    if (guarded)
        dismissScreen();
}

void SurveyPackFlow::submitSection(const Json &answers)
{
    std::optional<QString> nextSectionId = VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects(dataSource);
    if (!nextSectionId) {
        const QString following = vld::json::string(section, "nextSectionId");
        if (!following.isEmpty())
            nextSectionId = following;
    }
    sectionEndTime = nowSeconds();

    VLDSectionCompletion completion;
    completion.packId = packId;
    completion.packType = packType;
    completion.answers = answers;
    completion.sectionId = sectionId();
    completion.campaignId = campaignId;
    completion.sectionAnswerDuration = VLDSurveyCalls::sectionAnswerDuration(sectionStartTime, sectionEndTime);
    completion.nextSectionId = nextSectionId;

    m_submitting = true;
    showBusy(true);
    setCloseEnabled(false);
    QPointer<QWidget> guarded(m_screen);
    VLDSurveyCalls::surveySectionCompletion(completion,
        [guarded, this, nextSectionId](const Json &reply) {
            if (guarded)
                onSectionSubmitted(reply, nextSectionId);
        },
        [guarded, this](const Json &) {
            if (guarded)
                onSubmissionFailed();
        });
}

void SurveyPackFlow::onSectionSubmitted(const Json &reply, const std::optional<QString> &nextSectionId)
{
    m_submitting = false;
    removeAllLocalRecordings();
    VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(packId);
    setCloseEnabled(true);
    if (nextSectionId && VLDSurveyCalls::replyHasSection(reply)) {
        showBusy(false);
        leaveSection();
        buildDataSource(reply);
        // The section actually shown is the one to resume, also when the branching said "FINISH".
        VLDSurveyAnswerStore::setTempSection(sectionId(), packId);
        return;
    }
    finishPack(reply);
}

void SurveyPackFlow::onSubmissionFailed()
{
    m_submitting = false;
    showBusy(false);
    setCloseEnabled(true);
}

void SurveyPackFlow::finishPack(const Json &reply)
{
    m_finishing = true;
    // The pack is complete at the backend: the delegate hears of it even if the screen is closed meanwhile.
    QPointer<QWidget> guarded(m_screen);
    VLDSurveyUIUtilities::showToastMessage(
        VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_successfully_completed")), kFinishedToastSeconds,
        [guarded, this, finished = delegate.didFinishSurveyPack, pack = packId, reply] {
            if (finished)
                finished(pack, reply);
            if (!guarded)
                return;
            showBusy(false);
            dismissScreen();
        });
}

void SurveyPackFlow::onDismiss()
{
    if (m_submitting)
        return;
    if (isSingleQuestionMode() && !m_singleAnswerHandedOver && delegate.didDismissWithNoAnswers)
        delegate.didDismissWithNoAnswers();
    dismissScreen();
}

void SurveyPackFlow::dismissScreen()
{
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(m_screen))
        navigation->dismiss(true);
    else
        m_screen->deleteLater();
}

QString SurveyPackFlow::sectionId() const
{
    return vld::json::string(section, "objectId");
}

QString SurveyPackFlow::questionIdOf(const VLDSurveyDataObject &item)
{
    return vld::json::string(item.question, "objectId");
}

void SurveyPackFlow::didAnswer(const Json &answer, const VLDSurveyDataObjectPtr &item)
{
    if (!item)
        return;
    item->answer = answer;
    if (keepsAnswers())
        VLDSurveyAnswerStore::setTempSurveyAnswers(answer, questionIdOf(*item), sectionId(), packId);
    answerChanged(item);
}

bool SurveyPackFlow::keepsAnswers() const
{
    // A lone question is never resumed, and a completed pack (its goodbye still on screen) must
    // not be offered to continue when it comes again.
    return !isSingleQuestionMode() && !m_finishing;
}

void SurveyPackFlow::cancelAnswersForObject(const VLDSurveyDataObjectPtr &item)
{
    if (!item)
        return;
    item->clearAnswers();
    if (keepsAnswers()) {
        VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion(questionIdOf(*item), sectionId(), packId);
        // A grid keeps its rows' answers under the row ids.
        for (const Json &row : item->questions.is_array() ? item->questions : Json::array())
            VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion(vld::json::string(row, "objectId"), sectionId(), packId);
    }
    answerChanged(item);
}

void SurveyPackFlow::imageUploadAnswersWithImages(const QVariantList &images, const VLDSurveyDataObjectPtr &item)
{
    if (item)
        item->localImages = images;
}

void SurveyPackFlow::recordingCreatedAtURL(const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item)
{
    if (item)
        item->setLocalRecording(file, seconds);
}

void SurveyPackFlow::didChangeAnswerTypeToOpenEndWithDataObject(const VLDSurveyDataObjectPtr &item)
{
    if (!item || !dataSource.contains(item))
        return;
    Json typed = item->question;
    typed["questionType"] = kQuestionTypeOpenEnd;
    item->question = typed;
    item->questionType = QLatin1String(kQuestionTypeOpenEnd);
    reloadRowOfItem(item);
}

void SurveyPackFlow::didFinishedMultiGridAnswers(const Json &answers, const VLDSurveyDataObjectPtr &item)
{
    if (!item || !dataSource.contains(item))
        return;
    item->gridAnswer = answers.is_object() ? answers : Json::object();
    if (keepsAnswers()) {
        for (auto row = item->gridAnswer.begin(); row != item->gridAnswer.end(); ++row)
            VLDSurveyAnswerStore::setTempSurveyAnswers(row.value(), QString::fromStdString(row.key()), sectionId(), packId);
    }
    answerChanged(item);
    reloadRowOfItem(item);
}

void SurveyPackFlow::removeAllLocalRecordings()
{
    for (const VLDSurveyDataObjectPtr &item : std::as_const(dataSource)) {
        const QString path = QUrl(vld::json::string(item->localRecording, "url")).toLocalFile();
        VLDLocalTempFiles::removeUnlessRetained(path);
    }
}
