#pragma once

#include "VLDExport.h"
#include "sdk/VLDJson.h"
#include "survey/VLDSurveyDataObject.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QWidget;
class SurveyBaseTableViewCell;
class SurveyNavigationView;
struct SurveyAnswerDelegate;

/** Who hears how a survey pack ended (the SDK facade, or a host); an empty function is not called. */
struct SurveyPackDelegate
{
    /** The pack is finished; `completionObject` is the last "surveySectionCompletion" reply. */
    std::function<void(const QString &packId, const Json &completionObject)> didFinishSurveyPack;
    /** Single-question mode: the question's id, its answer array and the raw question. */
    std::function<void(const QString &questionId, const Json &answers, const Json &question)> didFinishSingleQuestionForQuestionId;
    /** Single-question mode: the screen was closed without an answer. */
    std::function<void()> didDismissWithNoAnswers;
};

/**
 * What every screen that runs a full survey pack does the same way, whatever it looks like: it
 * fetches a section and turns it into items, keeps the answers the rows report (also in the
 * in-progress store, so that closing loses nothing), checks the section, sends it, and goes on
 * with the section the backend returns or finishes the pack and tells its delegate. The screen
 * shows all of it through the hooks below.
 *
 * A screen derives from QWidget first and from this second, and passes itself in.
 */
class VLD_EXPORT SurveyPackFlow
{
public:
    /** How long the closing thanks shows before the screen goes. */
    static constexpr double kFinishedToastSeconds = 1.0;

    explicit SurveyPackFlow(QWidget *screen);
    virtual ~SurveyPackFlow();
    SurveyPackFlow(const SurveyPackFlow &) = delete;
    SurveyPackFlow &operator=(const SurveyPackFlow &) = delete;

    // Set by the opener.
    QString packId;
    QString packType;
    QString campaignId;
    SurveyPackDelegate delegate;
    /**
     * Continue mode: the pack resumes in the section an interrupted run stopped in, and its items
     * take back the answers kept from that run.
     */
    bool isContinued = false;
    /**
     * A raw question to ask on its own; its answer goes to the delegate instead of the backend,
     * and the screen then closes.
     */
    Json singleQuestion;

    // The section on screen.
    Json section;
    Json questions = Json::array();
    Json sectionAssets = Json::array();
    Json ABTestingAssets = Json::array();
    VLDSurveyDataObjects dataSource;
    int totalQuestionCount = 0;
    /** The items the last failed confirmation flagged; none before the first failure. */
    std::optional<VLDSurveyDataObjects> invalidDataObjects;
    double sectionStartTime = 0;
    double sectionEndTime = 0;

    /** Shows the section of a section reply (the first one, and each one a completion returns). */
    virtual void buildDataSource(const Json &sectionReply) = 0;

    /** Checks the section; sends it, hands a single answer to the opener, or shows what is missing. */
    void confirmSection();
    /** The close button: nothing is sent, the answers stay in the in-progress store. */
    void onDismiss();

    // The rows' answer callbacks.
    void didAnswer(const Json &answer, const VLDSurveyDataObjectPtr &item);
    void cancelAnswersForObject(const VLDSurveyDataObjectPtr &item);
    void imageUploadAnswersWithImages(const QVariantList &images, const VLDSurveyDataObjectPtr &item);
    void recordingCreatedAtURL(const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item);
    /** A recording question the respondent chose to type instead: shown again as an open-ended question. */
    void didChangeAnswerTypeToOpenEndWithDataObject(const VLDSurveyDataObjectPtr &item);
    /** The grid screen's answers: each row question's id with its chosen column labels. */
    void didFinishedMultiGridAnswers(const Json &answers, const VLDSurveyDataObjectPtr &item);
    /** Deletes the section's recorded answers; only files inside the SDK's temporary folder. */
    void removeAllLocalRecordings();

    bool isSingleQuestionMode() const { return !singleQuestion.is_null(); }
    bool isSubmitting() const { return m_submitting; }
    bool isFinishing() const { return m_finishing; }
    QToolButton *closeButton() const { return m_closeButton; }

    static double nowSeconds();
    /**
     * Scrolls `list` so that the line being typed in a field of it, if any, is in sight and not
     * under the bottom `covered` points of the list (a bar lying over it).
     */
    static void keepCaretInSight(QScrollArea *list, int covered = 0);

protected:
    /**
     * Clears the temporary files, then asks for the first section (in continue mode the section
     * the respondent stopped in) or, in single-question mode, shows the question.
     */
    void loadFirstSection();
    /** Takes the reply's section, builds its items (restoring kept answers in continue mode) and counts its questions. */
    void takeSection(const Json &sectionReply);
    /** Puts the close button in the bar of the navigation controller holding the screen. */
    void installCloseButton();
    /** The header row of the section on screen. */
    SurveyBaseTableViewCell *makeSectionHeaderRow() const;
    /** A configured row for `item` in list group `group`; rows of the scroll mode show the valid-answer mark. */
    SurveyBaseTableViewCell *makeItemRow(const VLDSurveyDataObjectPtr &item, int group, bool scrollSurvey) const;
    void dismissScreen();
    QString sectionId() const;
    /** Whether answers are kept in the in-progress store, to resume the pack after an interruption. */
    bool keepsAnswers() const;
    static QString questionIdOf(const VLDSurveyDataObject &item);

    std::shared_ptr<SurveyAnswerDelegate> answerDelegate() const { return m_answerDelegate; }

    /** The items a confirmation refuses to send as they stand. */
    virtual VLDSurveyDataObjects itemsToCorrect() const;

    // What the screen shows; each is called on the main thread.
    /** `invalidDataObjects` holds the items the confirmation refused. */
    virtual void showInvalidItems() = 0;
    /** A call or a hand-over is running (true) or over (false): spinners on the buttons that started it. */
    virtual void showBusy(bool busy) = 0;
    /** The section was sent and another follows: clear away what belongs to the finished one. */
    virtual void leaveSection() = 0;
    /** An item's answer, grid answer or pictures changed. */
    virtual void answerChanged(const VLDSurveyDataObjectPtr &item) = 0;
    /** The item's row must be built afresh from the item. */
    virtual void reloadRowOfItem(const VLDSurveyDataObjectPtr &item) = 0;

private:
    /** Asks for the pack's first section, or for `resumeAt` (falling back to the first). */
    void requestSection(const QString &resumeAt);
    void confirmSingleQuestion(const Json &answers);
    void submitSection(const Json &answers);
    void onSectionSubmitted(const Json &reply, const std::optional<QString> &nextSectionId);
    void onSubmissionFailed();
    void finishPack(const Json &reply);
    void setCloseEnabled(bool enabled);

    QWidget *m_screen;
    std::shared_ptr<SurveyAnswerDelegate> m_answerDelegate;
    QPointer<QToolButton> m_closeButton;
    bool m_submitting = false;
    bool m_finishing = false;
    /** Single-question mode: the answer went to the opener, so closing is no "no answers". */
    bool m_singleAnswerHandedOver = false;
};
