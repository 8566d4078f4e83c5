#pragma once

#include "sdk/VLDJson.h"
#include "survey/SurveyAnswers.h"
#include "survey/VLDSurveyDataObject.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class VLDMultipleChoiceButton;

/** Who hears how the sheet ended; every operation is optional, each runs after the sheet has gone. */
struct VLDSurveyPromptDelegate
{
    /** An in-app survey: the answers of the whole pack ({sectionId: {questionId: answer}}) and the pack. */
    std::function<void(const Json &answers, const Json &pack)> didFinishSurveyAnswers;
    /** The built-in store review, once a rating was given: the feedback text (none when not asked) and the rating. */
    std::function<void(const std::optional<QString> &feedback, int rating)> didFinishDefaultStoreReview;
    /** A store review run by a survey pack, once a rating was given; `showStoreReview` is the decision to ask the store. */
    std::function<void(const Json &answers, int rating, bool showStoreReview)> didFinishAdvanceStoreReview;
    /** The single text question, once something was entered: the text, trimmed. */
    std::function<void(const QString &text)> didFinishTextInput;
};

/**
 * A compact survey sheet that slides up from the bottom of the current window and asks one
 * question at a time: the in-app surveys and the store reviews. It walks the pack's sections by
 * their branching, keeps every answer as a partial answer of the pack so that an interruption
 * loses nothing, and hands the result to its delegate once it has closed.
 *
 * Set `data`, `surveyPack`, `storeReviewType` and `delegate` (or call one of the set-up
 * operations below), then present().
 */
class VLDSurveyPromptViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnimationMsecs = 300;
    static constexpr int kStartButtonTag = 9998;
    static constexpr int kCloseButtonTag = 9999;

    VLDSurveyPromptViewController();
    ~VLDSurveyPromptViewController() override;

    /** The built-in questions of the store review (question dictionaries); makes the sheet skippable. */
    void setAsBaseStoreReviewPromptView(const Json &questionDictionaries);
    /**
     * One open question with `text` and, when `imageData` holds a picture, that picture above the box.
     * Done with an empty box closes the sheet and reports nothing.
     */
    void setAsTextInputViewWithText(const QString &text, const QByteArray &imageData, bool skippable);
    /** The built-in sample questions, to see what the sheet looks like: always skippable, nothing reported. */
    void showSampleQuestions();
    /**
     * Shows the sheet over `window` (the key window when none); `presented` runs once it is up.
     * False when there is no window, nothing to ask, or another sheet is open there; the caller
     * then deletes the sheet.
     */
    bool present(QWidget *window = nullptr, const std::function<void()> &presented = {});

    // Actions of the controls.
    void onActionButton(int tag);
    void onMultipleSelection(VLDMultipleChoiceButton *button);
    void didSelectEmoji(int value);
    void didSelectStarAtIndex(int index);
    void didSelectLikertIndex(int index);
    void sliderValueChanged(int value);
    void textViewDidPressDone();
    void textViewDidPressCancel();
    void onNextButton();
    void onOutsideTap();

    /**
     * The next question of the section; after the last, the section the branching names, or, when
     * it names none, the section's "nextSectionId"; "FINISH", or no section at all, closes the sheet.
     */
    void showNextQuestion();
    void dismissPromptViewWithDataSave(bool save);

    Json data = Json::array();
    Json surveyPack;
    QString storeReviewType;
    VLDSurveyPromptDelegate delegate;

    // State, readable for those who show the sheet.
    VLDSurveyDataObjects questions;
    Json currentSection;
    int currentQuestionIndex = 0;
    SurveyAnswers answerObject;
    bool isSkippable = true;
    bool viewDidAppeared = false;
    int reviewRating = 0;
    Json storeReviewRule;
    bool isTextInputView = false;
    QString textInputValue;
    QByteArray attachedImageData;
    bool isSampleQuestions = false;
    QPointer<QPushButton> nextButton;
    QList<VLDMultipleChoiceButton *> multipleChoiceButtons;
    QPointer<QPlainTextEdit> textView;
    QWidget *card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isDefaultReview() const;
    bool answersBelongToAPack() const;
    void addAttachedImage(const VLDSurveyDataObject &question);
    void buildDatasourceWithSectionId(const QString &sectionId);
    void showNextSection(const QString &sectionId);
    void setSurveyQuestionContent(const VLDSurveyDataObjectPtr &question);
    bool addControls(const VLDSurveyDataObject &question);
    void addChoiceButtons(const VLDSurveyDataObject &question);
    void addTextView();
    void addSlider(const VLDSurveyDataObject &question);
    void addFooter();
    void addAnswerSelection(const QString &text);
    void addUniqueNumAnswer(int number);
    void didAnswer();
    void showNextButton(bool visible);
    void dropNextButton();
    bool decisionToAskTheStore() const;
    void clearStack();
    void layoutCard();
    /** Next floats beside the "Powered by" line, or above it where the two do not fit side by side; true for above. */
    bool makeRoomForNext(int cardWidth);
    void animateIn();
    void animateOut(std::function<void()> completion);
    void setVeil(qreal opacity);

    QWidget *m_card = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QPointer<QWidget> m_footer;
    qreal m_veilOpacity = 0;
    bool m_closing = false;
};
