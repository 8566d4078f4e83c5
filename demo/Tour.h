#pragma once

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>

class QTimer;
class QWidget;
class ShopWindow;

/**
 * A scripted walk through the shop, by real clicks, for machines without a display: the intercept
 * offered at launch (invitation, task list, a short screen recording, contact entry, the result's
 * upload), the full survey pack offered in the next session (every question type, with a picture
 * and a video uploaded and the place found, one question answered by voice), left half answered
 * in its second section and continued after a break long enough to start a new session, every
 * screen, two links followed in the help centre's web pages, trips to the background and back,
 * the survey targeted at the catalogue, an event and an attribute, the review prompt and the
 * community forum (a section read, a post written, commented on and liked). A screenshot of what
 * a person would see is saved at each step; at the end the application quits.
 */
class Tour : public QObject
{
    Q_OBJECT
public:
    Tour(ShopWindow &window, const QDir &screenshots);
    void start();

private:
    struct Step
    {
        QString name;
        std::function<void()> action;
        /** For a step that takes a while: the tour goes on once this holds. */
        std::function<bool()> done = {};
    };
    void runStep(int index);
    /** The visible, enabled button with this text anywhere in the window (popups, alerts, sheets). */
    class QAbstractButton *visibleButton(const QString &text) const;
    bool clickAnywhere(const QString &text);
    template<typename Widget>
    Widget *visible() const;
    /** The picture and the video the tour picks for the upload question. */
    void prepareMedia();
    /** Speaks the answer into the microphone while the recording screen records, then confirms the take. */
    void answerByVoice(class VLDRecordingSurveyViewController *screen);
    void startSpeaking();
    void stopSpeaking();
    /** Answers the page the survey pack shows, if the tour answers that kind of question; true once done with it. */
    bool answerPage(class SurveyBaseTableViewCell *page);
    void finishStep(int index);
    /** The first visit of the full survey pack breaks off in its second section; the second resumes it. */
    enum class PackVisit { Interrupted, Resumed };
    /** Walks the full survey pack on screen, as a shopper who shops daily would, until it closes. */
    void answerSurveyPack(PackVisit visit);
    bool surveyPackDone() const;
    void capture(const QString &name);
    /** A press and release at the widget's centre, or at `at` inside it. */
    void click(QWidget *widget);
    void click(QWidget *widget, const QPoint &at);
    void clickButton(QWidget *within, const QString &text);
    /** A part of the survey sheet while one is open, or nullptr. */
    template<typename Part>
    Part *surveyPart() const;
    void background(bool inBackground);

    ShopWindow &m_window;
    QDir m_screenshots;
    QList<Step> m_steps;
    PackVisit m_packVisit = PackVisit::Interrupted;
    bool m_surveyPackSeen = false;
    bool m_surveyPackGone = false;
    /** The shopper closed the pack on screen; the tour waits for it to go. */
    bool m_surveyPackClosing = false;
    bool m_surveyAnswerToCapture = false;
    QStringList m_mediaFiles;
    QSet<const void *> m_pagesAnswered;
    QSet<const void *> m_capturedPages;
    QString m_postId;
    /** The FIFO behind the sound input, or empty when the tour has no microphone to speak into. */
    QString m_microphone;
    int m_microphoneFd = -1;
    QByteArray m_voiceToSay;
    QTimer *m_voiceFeeder = nullptr;
    qint64 m_stepStartedMs = 0;
    /** The help centre's page that last finished loading. */
    QUrl m_helpPageLoaded;
};
