#pragma once

#include "sdk/VLDJson.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

/**
 * Shows an intercept (an invitation to take part in research) and collects the participant's
 * answer: contact details, and for a recording intercept a screen recording made while they do
 * a list of tasks. The result goes to the backend with "setInterceptResult". One intercept at a
 * time; declining reports nothing.
 */
class VLDInterceptManager : public QObject
{
    Q_OBJECT
public:
    /** A screen recording's length limit when the intercept names none, in seconds. */
    static constexpr int kDefaultMaxLength = 120;
    /** Shortest phone number accepted, in characters. */
    static constexpr int kMinimumPhoneLength = 6;

    static VLDInterceptManager &shared();

    void showIntercept(const Json &intercept, std::function<void()> completion);

    Json intercept() const { return m_intercept; }
    QString email() const { return m_email; }
    bool hasRecording() const { return !m_recordingFile.isEmpty(); }

    // The steps of the flow, in the order a participant meets them.
    void onConfirmButton();
    void onCancelButton();
    void handleContactType();
    void showContactInfoConfirmation();
    void processRecruitResult();
    void showProgressPopup(double fraction);
    void showThanksPopView();
    void handleScreenRecordingType();
    void startScreenRecording();

private:
    VLDInterceptManager() = default;
    QWidget *buildInterceptView() const;
    void acceptContactEntries(const QStringList &texts);
    void finishUpload();
    /** Lets go of the recording (sent, or no longer wanted): its file is removed. */
    void dropRecording();

    Json m_intercept;
    QString m_email;
    QString m_phoneNumber;
    QString m_recordingFile;
    std::function<void()> m_interceptBlock;
    QPointer<QLabel> m_progressLabel;
    QPointer<QProgressBar> m_progressView;
};
