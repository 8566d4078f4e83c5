#pragma once

#include "SurveyAnswerDelegate.h"
#include "survey/VLDSurveyDataObject.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class VLDMovieWriter;
class VLDRecordingButtonView;
class VLDVoiceRecorder;
class VLDVolumeVisualizer;

/**
 * The recording screen of a "video" or "voice" question: covers the key window, asks for the
 * devices, counts down from 3, records up to the question's length while transcribing the
 * speech, and lets the respondent redo, play back or confirm the take. Confirming uploads the
 * take ("makeRecordingObject"); the reply and the transcription become the question's answer,
 * handed to the delegate once the screen has closed. Without a microphone (or, for video, a
 * camera) it says so and offers to type the answer instead.
 */
class VLDRecordingSurveyViewController : public QWidget
{
    Q_OBJECT
public:
    enum RecordingStatus { CountDown = 0, Ready = 1, Recording = 2, Recorded = 3 };
    static constexpr double kCountDownSeconds = 4;
    static constexpr qint64 kMinimumFreeMiBForVideo = 199;
    static constexpr int kVideoFramesPerSecond = 30;

    VLDRecordingSurveyViewController(VLDSurveyDataObjectPtr data, std::weak_ptr<SurveyAnswerDelegate> delegate);
    ~VLDRecordingSurveyViewController() override;

    /** Shows the screen over `window` and asks for the devices; false (nothing shown) without a window. */
    bool present(QWidget *window);

    void prepareRecording();
    bool setupVideoCaptureSession();
    void showCountDown();
    void onCountDown(double interval);
    void startRecording();
    void runSpeechRecognition();
    void updateRecordingButton(double interval);
    void onRecordingStop(bool discard);
    void onRecordingReset();
    void onRecordingStopButton();
    void onRecordingPreview();
    void onSave();
    void onClose();
    void onSwapCamera();
    void didSelectFrontCamera(bool front);
    void didPressRecordingButton();
    void changeRecordingStatus(RecordingStatus status);
    /** What the answer says about the speech of a take `seconds` long of `type` ("video", "voice"). */
    QString getTranscriptionTextWithDuration(double seconds, const QString &type) const;
    static QString transcriptionText(const QString &transcription, bool speechPermitted, double seconds, const QString &type);
    static QString timeFormatted(int seconds);
    /** Free MiB where takes are written. */
    qint64 getFreeDiskspace() const;
    void errorHandlingMessage();
    void showPermissionError(const QString &kind);
    /** The segments heard so far joined into one text. */
    QString finalTranscription() const;
    /** Where takes of this question are written. */
    QString takePath() const;
    static QString takeDirectory();
    static Json makeRecordingObjectBody(const QString &type, const QByteArray &take, double duration,
                                        const QString &userId, const QString &questionId, const QString &transcription);

    VLDSurveyDataObjectPtr data;
    std::weak_ptr<SurveyAnswerDelegate> delegate;
    bool isVideo = false;
    RecordingStatus recordingStatus = Ready;
    double recordingLength = 0;
    double remainingRecordingTime = 0;
    double countDown = 0;
    qint32 displayTime = 0;
    bool rearCam = false;
    QUrl outputURL;
    QString bestTranscription;
    QStringList speechRecognitionResults;
    QString locale;
    bool speechRecognitionPermissionGranted = false;
    bool speechRecognitionPermissionChecked = false;
    bool microphonePermissionGranted = false;
    bool cameraPermissionGranted = false;
    double lowPassResults = 0;
    double lowPassResults1 = 0;
    bool recordingInProgress = false;
    bool countDownInProgress = false;
    /** Timer periods; the counting itself goes by the nominal 1 s and 0.1 s steps. */
    int countDownIntervalMsecs = 1000;
    int recordingIntervalMsecs = 100;
    /** Free bytes on the volume of a path; the system's answer (logged) unless replaced. */
    std::function<qint64(const QString &path)> freeSpace;

    QToolButton *closeButton;
    QToolButton *switchCameraButton;
    QLabel *previewView;
    VLDVolumeVisualizer *visualizer;
    QLabel *statusLabel;
    QLabel *transcriptionLabel;
    VLDRecordingButtonView *recordButton;
    QToolButton *redoButton;
    QToolButton *playButton;
    QWidget *confirmBar;
    QPushButton *confirmButton;
    /** Shown instead of the recording controls when a device is missing. */
    QWidget *noDeviceView;
    QLabel *noDeviceLabel;
    QPushButton *textInsteadButton;

signals:
    /** The screen closed and the delegate has been told. */
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildControls();
    void requestPermissions();
    void requestMicrophone();
    void requestCamera();
    void showNoDevice(const char *messageKey);
    void releaseDevices();
    void finishTake();
    void joinVideoParts(bool pictureWritten, bool soundWritten);
    /** Where a part of a video take is written before the parts are joined. */
    QString partPath(const QString &part) const;
    /** The files a video take is made of before they are joined (none for voice). */
    QStringList takeParts() const;
    /** Removes the halves of a video and ends the holds on the take's files. */
    void letGoOfFiles();
    void showRecorded();
    void showTranscription();
    void checkVideoSpace();
    void upload();
    void uploadFailed();
    void didUpload(const Json &reply);
    void changeAnswerTypeToOpenEnd();
    void dismiss();
    /** Closes the screen, then lets `tell` report to the delegate, then emits closed(). */
    void closeAndTell(const std::function<void(SurveyAnswerDelegate &host, const VLDSurveyDataObjectPtr &item)> &tell);
    QString typeName() const;

    QTimer *m_countDownTimer;
    QTimer *m_recordingTimer;
    std::unique_ptr<VLDVoiceRecorder> m_voiceRecorder;
    std::unique_ptr<VLDMovieWriter> m_movieWriter;
    QElapsedTimer m_recordingClock;
    qint64 m_lastSpaceCheckMsecs = 0;
    bool m_saving = false;
    /** The recogniser has not yet handed over its last words. */
    bool m_transcribing = false;
    /** Confirm was pressed while the recogniser was still finishing. */
    bool m_uploadWhenTranscribed = false;
    /** A video's picture is being finished, to be joined with its sound. */
    bool m_joiningVideo = false;
    bool m_dismissed = false;
    /** The take's files are held against clearing of the SDK's folder. */
    bool m_holdingFiles = false;
};
