#pragma once

#include "sdk/VLDJson.h"
#include "survey/VLDSurveyDataObject.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class SurveyBaseTableViewCell;
class SurveyNavigationView;
class VLDSurveyNavigationController;
struct SurveyAnswerDelegate;

/** Who hears how a survey pack ended (the SDK facade); an empty function is not called. */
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
 * Runs a full survey pack one section at a time. Each section is fetched, shown as an opening
 * page (title, description, media) and one page per item, moved through with the bar at the
 * bottom; the section is checked, its answers are sent, and the pack goes on with the section
 * the branching names or ends, reporting to its delegate. Answers are kept in the in-progress
 * store as they are given, so closing the screen loses nothing.
 *
 * Set `packId`, `packType` and `delegate` (or `singleQuestion`), put the runner in a
 * VLDSurveyNavigationController and present that; the runner starts when it is first shown.
 */
class SurveyPackViewController : public QWidget
{
    Q_OBJECT
public:
    /** How long a new section's opening page waits before its bar comes in. */
    static constexpr int kOpeningBarDelayMsecs = 1000;
    /** How long the closing thanks shows before the screen goes. */
    static constexpr double kFinishedToastSeconds = 1.0;
    static constexpr int kPageSlideMsecs = 300;
    /** The widest a card grows on a wide window. */
    static constexpr int kMaxCardWidth = 540;

    explicit SurveyPackViewController(QWidget *parent = nullptr);
    ~SurveyPackViewController() override;

    /**
     * Wraps a runner for `packId` in a navigation controller and presents it over the key window;
     * nothing (nullptr) when there is no window or a pack is being answered already.
     */
    static VLDSurveyNavigationController *presentSurveyPack(const QString &packId, SurveyPackDelegate delegate,
                                                            std::function<void()> presented = {});

    // Set by the opener.
    QString packId;
    QString packType;
    QString campaignId;
    SurveyPackDelegate delegate;
    /** Continue mode: items take back the answers kept from an interrupted run. */
    bool isContinued = false;
    /** A raw question to ask on its own; its answer goes to the delegate instead of the backend. */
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
    /** The page on screen: 0 is the opening page, item i is page i + 1 (page i in single-question mode). */
    int visibleCollectionViewCellIndex = 0;

    /** Clears the temporary files, asks for the first section (or shows the single question) and puts up the close button. */
    void viewDidLoad();
    /** Shows the section of a section reply, from its opening page. */
    void buildDataSource(const Json &sectionReply);

    // The bar's taps.
    void didPressBackButton();
    void didPressNextButton();
    void didPressSkipButton();
    void didPressConfirmButton();
    /** The close button: nothing is sent, the answers stay in the in-progress store. */
    void onDismiss();
    /** The title tapped: back to the opening page. */
    void scrollToOpeningPage();

    // The rows' answer callbacks.
    void didAnswer(const Json &answer, const VLDSurveyDataObjectPtr &item);
    void cancelAnswersForObject(const VLDSurveyDataObjectPtr &item);
    void imageUploadAnswersWithImages(const QVariantList &images, const VLDSurveyDataObjectPtr &item);
    void recordingCreatedAtURL(const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item);
    /** A recording question the respondent chose to type instead: shown again as an open-ended question. */
    void didChangeAnswerTypeToOpenEndWithDataObject(const VLDSurveyDataObjectPtr &item);
    /** The grid screen's answers: each row question's id with its chosen column labels. */
    void didFinishedMultiGridAnswers(const Json &answers, const VLDSurveyDataObjectPtr &item);
    void removeAllLocalRecordings();

    bool isSingleQuestionMode() const { return !singleQuestion.is_null(); }
    bool isSubmitting() const { return m_submitting; }
    int pageCount() const;
    /** The row on page `page`, or nullptr while that page has not been drawn. */
    SurveyBaseTableViewCell *cellAtPage(int page) const;
    /** The scrolling list of page `page`, or nullptr. */
    QScrollArea *pageAt(int page) const;
    SurveyNavigationView *navigationView() const { return m_navigationView; }
    QToolButton *closeButton() const { return m_closeButton; }
    /** The progress title the bar shows: "question / questions", or empty. */
    QString progressTitle() const { return m_progressTitle; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Pager;

    void requestFirstSection();
    void redrawPager();
    void drawPage(int page);
    /** Scrolls the page on screen so that the line being typed stays in sight while an answer grows. */
    void keepTypingInView();
    /** Builds the item's row afresh from the item. */
    void redrawPageOfItem(const VLDSurveyDataObjectPtr &item);
    SurveyBaseTableViewCell *makeCell(int page) const;
    VLDSurveyDataObjectPtr itemAtPage(int page) const;
    int pageOfItem(int index) const;
    void moveToPage(int page, bool animated = true);
    void goToItem(int index);
    void updateProgressTitle();
    void setProgressTitle(const QString &title);
    void markInvalidCells();
    void recheckInvalidItems();
    void confirmSingleQuestion(const Json &answers);
    void submitSection(const Json &answers);
    void onSectionSubmitted(const Json &reply, const std::optional<QString> &nextSectionId);
    void onSubmissionFailed();
    void finishPack(const Json &reply);
    void dismissScreen();
    QString sectionId() const;
    static QString questionIdOf(const VLDSurveyDataObject &item);

    Pager *m_pager = nullptr;
    SurveyNavigationView *m_navigationView = nullptr;
    QPointer<QToolButton> m_closeButton;
    std::shared_ptr<SurveyAnswerDelegate> m_answerDelegate;
    QString m_progressTitle;
    bool m_loaded = false;
    bool m_submitting = false;
    bool m_finishing = false;
    /** Bumped with each section, so that a late timer of an earlier section does nothing. */
    int m_sectionGeneration = 0;
};
