/*
 * Runs the screen for a recorded voice or video answer, from asking for devices to delivering the
 * take. The permission requests chain through callbacks (speech, then microphone, then camera for
 * video) into a countdown. The countdown starts a recorder, and a timer drives the button, meter
 * and space checks. A video's picture and sound are written as separate part files and joined into
 * the take when recording ends. Confirm uploads the take with its transcription and hands the
 * answer to the delegate. closeAndTell then dismisses the screen once; the m_dismissed flag stops
 * late callbacks from acting on a closed screen.
 */
#include "VLDRecordingSurveyViewController.h"

#include "sdk/VLDConsent.h"
#include "RecordingPreviewManager.h"
#include "VLDRecordingButtonView.h"
#include "VLDVolumeVisualizer.h"
#include "network/VLDSurveyNetworkManager.h"
#include "platform/VLDCamera.h"
#include "platform/VLDCaptureDevices.h"
#include "platform/VLDMicrophone.h"
#include "platform/VLDSpeechRecognizer.h"
#include "recording/VLDAudioFileWriter.h"
#include "recording/VLDJsonFileBody.h"
#include "recording/VLDMovieWriter.h"
#include "recording/VLDTrackMuxer.h"
#include "recording/VLDVoiceRecorder.h"
#include "sdk/VLDConsent.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyTypes.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

constexpr int kRecordButtonSize = 75;
constexpr int kSideButtonGap = 30;
constexpr double kMeterSmoothing = 1.05;
const QSize kVideoSize(352, 288);

// Makes the centred, word-wrapped labels used for status, transcription and no-device messages.
QLabel *centredLabel(int pixels, bool bold = false)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(vld::ui::textPixels(pixels));
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

VLDRecordingSurveyViewController::VLDRecordingSurveyViewController(VLDSurveyDataObjectPtr item,
                                                                   std::weak_ptr<SurveyAnswerDelegate> receiver)
    : data(std::move(item))
    , delegate(std::move(receiver))
    , freeSpace([](const QString &path) { return vld::recording::freeBytesAt(path, true); })
    , m_countDownTimer(new QTimer(this))
    , m_recordingTimer(new QTimer(this))
{
    // recordingLength comes from the data's recording rule in seconds, while only the locale is
    // read from the question's "recordingRule" JSON. An empty locale falls back to en_US.
    isVideo = data->questionType == QLatin1String(kQuestionTypeVideo);
    const Json rule = vld::json::object(data->question, "recordingRule");
    recordingLength = double(data->recordingRule.recordingSeconds());
    remainingRecordingTime = recordingLength;
    locale = vld::json::string(rule, "locale");
    if (locale.isEmpty())
        locale = QStringLiteral("en_US");
    // Each countdown tick counts one unit, and each recording tick takes 0.1 off the remaining
    // seconds whatever the timer's interval is.
    connect(m_countDownTimer, &QTimer::timeout, this, [this] { onCountDown(1.0); });
    connect(m_recordingTimer, &QTimer::timeout, this, [this] { updateRecordingButton(0.1); });
    setFocusPolicy(Qt::StrongFocus);
    vld::ui::makeAccessibleScreen(this, vld::ui::spokenText(data->text));
    buildControls();
}

VLDRecordingSurveyViewController::~VLDRecordingSurveyViewController()
{
    // These also run when the screen is destroyed without being dismissed; dismiss has already
    // emptied them otherwise.
    releaseDevices();
    letGoOfFiles();
    // The speech models are large: nothing keeps them once no recording screen is open.
    VLDCaptureDevices::speechRecognizer().releaseResources();
}

void VLDRecordingSurveyViewController::letGoOfFiles()
{
    // The halves of a video are only ever needed while they are joined.
    for (const QString &part : takeParts()) {
        // A part is released only if startRecording retained it, and it is removed from disk
        // either way.
        if (m_holdingFiles)
            VLDLocalTempFiles::release(part);
        QFile::remove(part);
    }
    // A delivered take is the survey's now, which removes it when it is done with it.
    if (std::exchange(m_holdingFiles, false))
        VLDLocalTempFiles::release(takePath());
}

QStringList VLDRecordingSurveyViewController::takeParts() const
{
    // Voice takes are written straight to the take path and have no parts.
    if (!isVideo)
        return {};
    return {partPath(QStringLiteral("picture.mp4")), partPath(QStringLiteral("sound.m4a"))};
}

void VLDRecordingSurveyViewController::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *topBar = new QHBoxLayout;
    topBar->setContentsMargins(12, 10, 12, 10);
    closeButton = new QToolButton;
    closeButton->setText(vld::ui::text("text_cancel"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                   .arg(VLDSurveyColor::primaryColor().name()));
    vld::ui::setPointSize(closeButton, 17);
    connect(closeButton, &QToolButton::clicked, this, &VLDRecordingSurveyViewController::onClose);
    switchCameraButton = new QToolButton;
    switchCameraButton->setIcon(VLDImages::named(QStringLiteral("camera.rotate.fill"), VLDSurveyColor::primaryColor()));
    switchCameraButton->setIconSize(QSize(28, 28));
    switchCameraButton->setAccessibleName(vld::ui::text("common_text_switch_camera"));
    switchCameraButton->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // Only hidden before it has a parent: shown, a parentless widget would open a window of its own
    // for a moment and take the activation (and the keyboard) from the host's window.
    if (!isVideo || !VLDCaptureDevices::camera().canSwitchSides())
        switchCameraButton->hide();
    connect(switchCameraButton, &QToolButton::clicked, this, &VLDRecordingSurveyViewController::onSwapCamera);
    topBar->addWidget(closeButton);
    topBar->addStretch();
    topBar->addWidget(switchCameraButton);
    layout->addLayout(topBar);

    previewView = new QLabel;
    previewView->setAlignment(Qt::AlignCenter);
    previewView->setMinimumSize(1, 1);
    // An Ignored horizontal policy stops the scaled frames from widening the window; the preview
    // takes the spare height instead.
    previewView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    previewView->setStyleSheet(QStringLiteral("background: black;"));
    if (!isVideo)
        previewView->hide();
    layout->addWidget(previewView, 1);
    visualizer = new VLDVolumeVisualizer;
    if (isVideo)
        visualizer->hide();
    // For voice, the stretches above the meter and below the labels centre the meter vertically; a
    // video's preview fills that room instead.
    if (!isVideo) {
        layout->addStretch(1);
        auto *bars = new QHBoxLayout;
        bars->setContentsMargins(32, 0, 32, 0);
        bars->addWidget(visualizer);
        layout->addLayout(bars);
    }

    // Hidden until showNoDevice finds no microphone or camera; it offers typing the answer
    // instead.
    noDeviceView = new QWidget;
    auto *noDeviceLayout = new QVBoxLayout(noDeviceView);
    noDeviceLayout->setContentsMargins(32, 24, 32, 24);
    noDeviceLayout->setSpacing(20);
    noDeviceLabel = centredLabel(17);
    textInsteadButton = new QPushButton(vld::ui::text("text_text_input"));
    textInsteadButton->setFixedHeight(44);
    vld::ui::style::makePrimaryButton(textInsteadButton);
    connect(textInsteadButton, &QPushButton::clicked, this, &VLDRecordingSurveyViewController::changeAnswerTypeToOpenEnd);
    noDeviceLayout->addStretch(1);
    noDeviceLayout->addWidget(noDeviceLabel);
    noDeviceLayout->addWidget(textInsteadButton, 0, Qt::AlignHCenter);
    noDeviceLayout->addStretch(1);
    noDeviceView->hide();
    layout->addWidget(noDeviceView, 1);

    statusLabel = centredLabel(17, true);
    transcriptionLabel = centredLabel(15);
    transcriptionLabel->setContentsMargins(24, 0, 24, 0);
    layout->addSpacing(12);
    layout->addWidget(statusLabel);
    layout->addWidget(transcriptionLabel);
    if (!isVideo)
        layout->addStretch(1);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 16, 0, 24);
    controls->setSpacing(kSideButtonGap);
    redoButton = recordingSideButton(QStringLiteral("undo_white_icon"), vld::ui::text("text_redo"));
    connect(redoButton, &QToolButton::clicked, this, &VLDRecordingSurveyViewController::onRecordingReset);
    playButton = recordingSideButton(QStringLiteral("play.fill"), QStringLiteral("Play"));
    connect(playButton, &QToolButton::clicked, this, &VLDRecordingSurveyViewController::onRecordingPreview);
    recordButton = new VLDRecordingButtonView(kRecordButtonSize);
    connect(recordButton, &QAbstractButton::clicked, this, &VLDRecordingSurveyViewController::didPressRecordingButton);
    // Redo and Play appear only in the Recorded state, through changeRecordingStatus.
    redoButton->hide();
    playButton->hide();
    controls->addStretch();
    controls->addWidget(redoButton);
    controls->addWidget(recordButton);
    controls->addWidget(playButton);
    controls->addStretch();
    layout->addLayout(controls);

    confirmBar = new QWidget;
    auto *confirmLayout = new QHBoxLayout(confirmBar);
    confirmLayout->setContentsMargins(16, 8, 16, 16);
    confirmButton = new QPushButton(vld::ui::text("text_confirm"));
    confirmButton->setFixedHeight(48);
    vld::ui::style::makePrimaryButton(confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &VLDRecordingSurveyViewController::onSave);
    confirmLayout->addWidget(confirmButton);
    confirmBar->hide();
    layout->addWidget(confirmBar);
    // On a desktop window the meter, the controls and Confirm keep a phone's proportions.
    vld::ui::style::keepReadableColumn(this);
}

bool VLDRecordingSurveyViewController::present(QWidget *window)
{
    // With no window nothing is shown and the permission chain never starts.
    if (!window)
        return false;
    vld::ui::coverWindow(this, window);
    // Starts the chain: speech, then microphone, then camera for video, and then prepareRecording.
    requestPermissions();
    return true;
}

QString VLDRecordingSurveyViewController::typeName() const
{
    return isVideo ? QStringLiteral("video") : QStringLiteral("voice");
}

QString VLDRecordingSurveyViewController::takeDirectory()
{
    return VLDLocalTempFiles::directory();
}

QString VLDRecordingSurveyViewController::partPath(const QString &part) const
{
    // For example, a take path ending in "q1_video.mov" gives the part "q1_video.mov.sound.m4a"
    // beside it.
    return takePath() + QLatin1Char('.') + part;
}

QString VLDRecordingSurveyViewController::takePath() const
{
    const QString name = isVideo ? QStringLiteral("%1_video.mov") : QStringLiteral("%1_voice.m4a");
    // The id names a file: it is made safe so that the file stays in the folder.
    return QDir(takeDirectory()).filePath(name.arg(VLDLocalTempFiles::safeFileName(data->objectId)));
}

void VLDRecordingSurveyViewController::requestPermissions()
{
    // A missing device ends the flow here with the no-device panel; no permission is asked for.
    if (!VLDCaptureDevices::microphone().isAvailable()) {
        showNoDevice("msg_no_microphone_text_instead");
        return;
    }
    if (isVideo && !VLDCaptureDevices::camera().isAvailable()) {
        showNoDevice("msg_no_camera_text_instead");
        return;
    }
    // Speech recognition never blocks recording: without it the answer says so.
    VLDSpeechRecognizer &recognizer = VLDCaptureDevices::speechRecognizer();
    // With a locale the recogniser cannot handle, the check counts as done but the permission
    // stays false, so no transcription is run.
    if (!recognizer.supportsLocale(locale)) {
        speechRecognitionPermissionChecked = true;
        requestMicrophone();
        return;
    }
    // The callback may come after the screen was closed or deleted; the QPointer and m_dismissed
    // checks drop it then.
    QPointer<VLDRecordingSurveyViewController> self(this);
    recognizer.requestAccess([self](bool granted) {
        if (!self || self->m_dismissed)
            return;
        self->speechRecognitionPermissionGranted = granted;
        self->speechRecognitionPermissionChecked = true;
        self->requestMicrophone();
    });
}

void VLDRecordingSurveyViewController::requestMicrophone()
{
    QPointer<VLDRecordingSurveyViewController> self(this);
    VLDCaptureDevices::microphone().requestAccess([self](bool granted) {
        if (!self || self->m_dismissed)
            return;
        self->microphonePermissionGranted = granted;
        // A refusal leaves microphonePermissionGranted false, so the next press of the record
        // button asks again.
        if (!granted)
            self->showPermissionError(QStringLiteral("microphone"));
        else if (self->isVideo)
            self->requestCamera();
        else
            self->prepareRecording();
    });
}

void VLDRecordingSurveyViewController::requestCamera()
{
    QPointer<VLDRecordingSurveyViewController> self(this);
    VLDCaptureDevices::camera().requestAccess([self](bool granted) {
        if (!self || self->m_dismissed)
            return;
        self->cameraPermissionGranted = granted;
        if (granted)
            self->prepareRecording();
        else
            self->showPermissionError(QStringLiteral("camera"));
    });
}

void VLDRecordingSurveyViewController::showNoDevice(const char *messageKey)
{
    noDeviceLabel->setText(vld::ui::text(messageKey));
    noDeviceView->show();
    visualizer->hide();
    previewView->hide();
    switchCameraButton->hide();
    recordButton->setEnabled(false);
    recordButton->hide();
    statusLabel->clear();
}

void VLDRecordingSurveyViewController::showPermissionError(const QString &kind)
{
    // "camera" and "microphone" pick their messages; any other kind gets the speech recognition
    // message.
    const char *message = kind == u"camera" ? "ios_msg_need_permission_allowed_camera_microphone"
        : kind == u"microphone"             ? "ios_msg_need_permission_allowed_microphone"
                                            : "ios_msg_need_permission_allowed_speech_recognition";
    auto *alert = new VLDAlertController(vld::ui::text("ios_msg_permission_required"), vld::ui::text(message));
    alert->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    // A desktop has no settings page for devices: the alert only explains.
    alert->present();
    // Drops anything in progress and returns the screen to Ready.
    onRecordingStop(true);
}

void VLDRecordingSurveyViewController::prepareRecording()
{
    // Ready is set first so that a failed video set-up still leaves a state the record button
    // accepts.
    changeRecordingStatus(Ready);
    if (isVideo && !setupVideoCaptureSession()) {
        onRecordingStop(true);
        errorHandlingMessage();
        return;
    }
    showCountDown();
}

bool VLDRecordingSurveyViewController::setupVideoCaptureSession()
{
    VLDCamera &camera = VLDCaptureDevices::camera();
    // Drops the screen's earlier camera connections, so a camera switch does not add a second
    // handler for each signal.
    camera.disconnect(this);
    // A camera lost while the screen uses it ends the take as a failed set-up does.
    connect(&camera, &VLDCamera::failed, this, [this](const QString &reason) {
        qWarning().noquote() << "The camera stopped:" << reason;
        onRecordingStop(true);
        errorHandlingMessage();
    });
    connect(&camera, &VLDCamera::frame, this, [this](const QImage &picture) {
        // KeepAspectRatioByExpanding fills the whole preview, with overflow cut off, rather than
        // leaving bars.
        previewView->setPixmap(QPixmap::fromImage(picture.scaled(previewView->size(), Qt::KeepAspectRatioByExpanding,
                                                                 Qt::SmoothTransformation)));
        // Frames are written only while recording and while the writer can take more; other frames
        // are only shown. Each carries the msecs since recording began.
        if (m_movieWriter && recordingStatus == Recording && m_movieWriter->isReadyForMoreMediaData())
            m_movieWriter->appendFrame(picture, m_recordingClock.elapsed());
    });
    return camera.start(rearCam);
}

qint64 VLDRecordingSurveyViewController::getFreeDiskspace() const
{
    QDir().mkpath(takeDirectory());
    // The folder is made first so that its free space can be read; the shift by 20 turns bytes
    // into MiB.
    return freeSpace(takeDirectory()) >> 20;
}

void VLDRecordingSurveyViewController::showCountDown()
{
    // A video needs more than kMinimumFreeMiBForVideo free before its countdown starts; a voice
    // take is not checked here.
    if (isVideo && getFreeDiskspace() <= kMinimumFreeMiBForVideo) {
        auto *alert = new VLDAlertController(vld::ui::text("ios_msg_storage_should_size_100_MB"));
        alert->addAction(vld::ui::text("text_ok"), VLDAlertController::ActionStyle::Default);
        alert->present();
        onRecordingStop(true);
        return;
    }
    countDown = 0;
    countDownInProgress = true;
    m_countDownTimer->start(countDownIntervalMsecs);
    // The immediate call shows the first number at once. If kCountDownSeconds were 3, this call
    // shows "2", the first tick "1", and the second tick shows "0" and starts recording.
    onCountDown(1.0);
}

void VLDRecordingSurveyViewController::onCountDown(double interval)
{
    if (!countDownInProgress)
        return;
    changeRecordingStatus(CountDown);
    countDown += interval;
    VLDCommonFeedbackManager::shared().selectionFeedback();
    recordButton->setTitleOnRecordButton(QString::asprintf("%0.0f", kCountDownSeconds - countDown));
    if (countDown >= kCountDownSeconds)
        startRecording();
}

void VLDRecordingSurveyViewController::startRecording()
{
    m_countDownTimer->stop();
    countDownInProgress = false;
    // Without consent for recordings the countdown ends, but nothing is recorded and no file is
    // held.
    if (!VLDConsent::allows(VLDConsentFeature::Recordings)) {
        qCInfo(lcConsent) << "recorded answer not started: no consent for recordings";
        return;
    }
    remainingRecordingTime = recordingLength;
    displayTime = 0;
    speechRecognitionResults.clear();
    bestTranscription.clear();
    const QString path = takePath();
    outputURL = QUrl::fromLocalFile(path);
    // Held while this screen is open: opening a survey meanwhile must not clear them.
    if (!m_holdingFiles) {
        m_holdingFiles = true;
        VLDLocalTempFiles::retain(path);
        for (const QString &part : takeParts())
            VLDLocalTempFiles::retain(part);
    }
    // A video's picture and sound are recorded apart and joined into the take when it ends.
    const QString soundPath = isVideo ? partPath(QStringLiteral("sound.m4a")) : path;
    bool started = true;
    if (isVideo) {
        // A previous take at the same path is removed so that the new join does not meet an old
        // file.
        QFile::remove(path);
        VLDMovieWriter::Settings settings;
        settings.size = kVideoSize;
        settings.framesPerSecond = kVideoFramesPerSecond;
        m_movieWriter = std::make_unique<VLDMovieWriter>(partPath(QStringLiteral("picture.mp4")), settings);
        connect(m_movieWriter.get(), &VLDMovieWriter::failed, this, [this] {
            onRecordingStop(true);
            errorHandlingMessage();
        });
        started = m_movieWriter->startWriting();
    }
    m_voiceRecorder = std::make_unique<VLDVoiceRecorder>(VLDCaptureDevices::microphone());
    m_voiceRecorder->freeSpace = freeSpace;
    connect(m_voiceRecorder.get(), &VLDVoiceRecorder::stoppedByItself, this, [this] { onRecordingStop(false); });
    connect(m_voiceRecorder.get(), &VLDVoiceRecorder::failed, this, [this](const QString &reason) {
        qWarning().noquote() << "The microphone stopped:" << reason;
        onRecordingStop(true);
        errorHandlingMessage();
    });
    // If the movie writer failed, the short-circuit keeps the microphone from starting.
    started = started && m_voiceRecorder->record(soundPath, recordingLength);
    if (!started) {
        onRecordingStop(true);
        errorHandlingMessage();
        return;
    }
    recordingInProgress = true;
    m_recordingClock.start();
    // The space check counts from the start of this take.
    m_lastSpaceCheckMsecs = 0;
    changeRecordingStatus(Recording);
    recordButton->setTitleOnRecordButton(QStringLiteral("0s"));
    m_recordingTimer->start(recordingIntervalMsecs);
    runSpeechRecognition();
}

void VLDRecordingSurveyViewController::runSpeechRecognition()
{
    // Runs only when speech permission was granted and a recorder exists.
    if (!speechRecognitionPermissionGranted || !m_voiceRecorder)
        return;
    VLDSpeechRecognizer &recognizer = VLDCaptureDevices::speechRecognizer();
    // Removes the handlers of an earlier take before new ones are added.
    recognizer.disconnect(this);
    if (!recognizer.start(locale, VLDVoiceRecorder::kSampleRate))
        return;
    connect(&recognizer, &VLDSpeechRecognizer::partialResult, this, [this](const QString &text) {
        bestTranscription = text;
        showTranscription();
    });
    connect(&recognizer, &VLDSpeechRecognizer::finalResult, this, [this](const QString &text) {
        speechRecognitionResults.append(text);
        bestTranscription.clear();
        showTranscription();
    });
    // When the recogniser stops, a Confirm that was waiting for the last words goes on to upload.
    connect(&recognizer, &VLDSpeechRecognizer::stopped, this, [this] {
        VLDCaptureDevices::speechRecognizer().disconnect(this);
        m_transcribing = false;
        if (std::exchange(m_uploadWhenTranscribed, false))
            upload();
    });
    m_transcribing = true;
    // The recorder's audio feeds the recogniser directly; releaseDevices cuts this connection.
    connect(m_voiceRecorder.get(), &VLDVoiceRecorder::recorded, &recognizer, &VLDSpeechRecognizer::append);
}

void VLDRecordingSurveyViewController::updateRecordingButton(double interval)
{
    if (!recordingInProgress)
        return;
    remainingRecordingTime -= interval;
    // Running out of time ends the take and keeps it, just as the Stop press does.
    if (remainingRecordingTime <= 0) {
        onRecordingStop(false);
        return;
    }
    recordButton->updateTimerStokeEnd(remainingRecordingTime / recordingLength);
    // For example, with a 30 s take and 17.6 s left, the ring keeps 17.6 / 30 ≈ 0.59, and the
    // title shows lround(30) − lround(17.6) = 30 − 18 = 12, as "12s".
    displayTime = qint32(std::lround(recordingLength) - std::lround(remainingRecordingTime));
    recordButton->setTitleOnRecordButton(QStringLiteral("%1s").arg(displayTime));
    if (m_voiceRecorder) {
        // The average power in dB becomes a linear level; for example, −20 dB gives 10^−0.4 ≈
        // 0.40. Each meter value is then 1.05 × level − 0.05 × its previous value.
        const double level = std::pow(10.0, 0.02 * m_voiceRecorder->averagePower());
        lowPassResults = kMeterSmoothing * level + (1.0 - kMeterSmoothing) * lowPassResults;
        lowPassResults1 = kMeterSmoothing * level + (1.0 - kMeterSmoothing) * lowPassResults1;
        visualizer->setLevels(lowPassResults, lowPassResults1);
    }
    if (isVideo)
        checkVideoSpace();
}

void VLDRecordingSurveyViewController::checkVideoSpace()
{
    // Free space is read at most once a second of recording time.
    if (m_recordingClock.elapsed() - m_lastSpaceCheckMsecs < 1000)
        return;
    m_lastSpaceCheckMsecs = m_recordingClock.elapsed();
    // Low space ends the take and keeps what was recorded.
    if (freeSpace(takePath()) < VLDVoiceRecorder::kMinimumFreeBytes)
        onRecordingStop(false);
}

void VLDRecordingSurveyViewController::onRecordingStop(bool discard)
{
    m_countDownTimer->stop();
    m_recordingTimer->stop();
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // A take is kept only when it was not dropped, no countdown was running, and recording was
    // under way. Every other call throws the take away.
    const bool keep = !discard && !countDownInProgress && recordingInProgress;
    recordingInProgress = false;
    countDownInProgress = false;
    if (!keep) {
        // Clearing the flag makes a picture half still being finished get removed in
        // joinVideoParts instead of joined.
        m_joiningVideo = false;
        if (m_voiceRecorder)
            m_voiceRecorder->discard();
        if (m_movieWriter && m_movieWriter->status() == VLDMovieWriter::Status::Writing)
            m_movieWriter->cancelWriting();
        releaseDevices();
        // Words still on their way belong to the dropped take.
        VLDCaptureDevices::speechRecognizer().disconnect(this);
        m_transcribing = false;
        m_uploadWhenTranscribed = false;
        statusLabel->clear();
        transcriptionLabel->clear();
        speechRecognitionResults.clear();
        bestTranscription.clear();
        if (!outputURL.isEmpty())
            QFile::remove(outputURL.toLocalFile());
        // The picture half, if still being finished, goes when the writer reports back.
        QFile::remove(partPath(QStringLiteral("sound.m4a")));
        recordButton->resetToRecordingDefaultButtonWithType(isVideo ? VLDRecordingButtonView::Type::Video
                                                                    : VLDRecordingButtonView::Type::Voice);
        changeRecordingStatus(Ready);
        return;
    }
    finishTake();
}

void VLDRecordingSurveyViewController::finishTake()
{
    // stop() says whether the sound file was written.
    const bool soundWritten = m_voiceRecorder && m_voiceRecorder->stop();
    if (!isVideo) {
        // A voice take is complete once the recorder stops, so the devices can go at once.
        releaseDevices();
        if (!soundWritten) {
            onRecordingStop(true);
            errorHandlingMessage();
            return;
        }
        showRecorded();
        return;
    }
    VLDCaptureDevices::camera().stop();
    // A camera that started but never sent a picture makes no video.
    if (m_movieWriter->appendedFrameCount() == 0) {
        qWarning().noquote() << "The camera sent no picture during the take.";
        onRecordingStop(true);
        errorHandlingMessage();
        return;
    }
    m_joiningVideo = true;
    QPointer<VLDRecordingSurveyViewController> self(this);
    // Joining waits for the writer; the QPointer keeps a late callback away from a deleted screen.
    const bool finishing = m_movieWriter->finishWriting([self, soundWritten](bool pictureWritten) {
        if (self)
            self->joinVideoParts(pictureWritten, soundWritten);
    });
    // If the writer cannot even start finishing, the join runs now and fails because no picture
    // was written.
    if (!finishing)
        joinVideoParts(false, soundWritten);
}

void VLDRecordingSurveyViewController::joinVideoParts(bool pictureWritten, bool soundWritten)
{
    const QString picture = partPath(QStringLiteral("picture.mp4"));
    const QString sound = partPath(QStringLiteral("sound.m4a"));
    if (!m_joiningVideo) {
        // The take was dropped while its picture was being finished.
        QFile::remove(picture);
        QFile::remove(sound);
        return;
    }
    m_joiningVideo = false;
    releaseDevices();
    QStringList parts {picture};
    // The take still gets joined without sound if the sound part failed; without a picture it
    // fails.
    if (soundWritten)
        parts.append(sound);
    QString error;
    const bool joined = pictureWritten && vld::recording::muxTracks(parts, takePath(), &error);
    // The parts are removed whether or not the join worked.
    QFile::remove(picture);
    QFile::remove(sound);
    if (!joined) {
        if (!error.isEmpty())
            qWarning().noquote() << "The video take could not be written:" << error;
        onRecordingStop(true);
        errorHandlingMessage();
        return;
    }
    showRecorded();
}

void VLDRecordingSurveyViewController::showRecorded()
{
    changeRecordingStatus(Recorded);
    statusLabel->setText(vld::ui::text(isVideo ? "text_video_recorded" : "text_audio_recorded"));
    // The recorded time shown is the last displayTime set during recording, out of the rounded
    // limit.
    recordButton->setRecordedTime(displayTime, int(std::lround(recordingLength)));
}

void VLDRecordingSurveyViewController::releaseDevices()
{
    // The recogniser is told to stop but still hands over the last words it heard.
    VLDSpeechRecognizer &recognizer = VLDCaptureDevices::speechRecognizer();
    if (m_voiceRecorder)
        m_voiceRecorder->disconnect(&recognizer);
    recognizer.stop();
    if (isVideo)
        VLDCaptureDevices::camera().stop();
    VLDCaptureDevices::camera().disconnect(this);
    m_voiceRecorder.reset();
    // Not deleted at once: this may run inside a call from the writer itself.
    if (m_movieWriter && m_movieWriter->status() != VLDMovieWriter::Status::Writing)
        m_movieWriter.release()->deleteLater();
}

QString VLDRecordingSurveyViewController::finalTranscription() const
{
    QStringList segments = speechRecognitionResults;
    // The partial result is added only when it is not already the last final one. For example,
    // ["a","b"] with "c" gives "a\nb\nc", while ["a","c"] with "c" gives "a\nc".
    if (!bestTranscription.isEmpty() && (segments.isEmpty() || segments.constLast() != bestTranscription))
        segments.append(bestTranscription);
    return segments.join(QLatin1Char('\n'));
}

void VLDRecordingSurveyViewController::showTranscription()
{
    transcriptionLabel->setText(finalTranscription().replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void VLDRecordingSurveyViewController::changeRecordingStatus(RecordingStatus status)
{
    recordingStatus = status;
    const bool recorded = status == Recorded;
    confirmBar->setVisible(recorded);
    redoButton->setVisible(recorded);
    playButton->setVisible(recorded);
    // The camera can only be switched while Ready, never during a countdown, a take or review.
    switchCameraButton->setEnabled(status == Ready);
}

void VLDRecordingSurveyViewController::didPressRecordingButton()
{
    // A press during the countdown cancels it.
    if (recordingStatus == CountDown) {
        onRecordingReset();
        return;
    }
    // Presses while recording or reviewing do nothing here; stopping goes through
    // onRecordingStopButton.
    if (recordingStatus != Ready || countDownInProgress)
        return;
    // Refused devices are asked for again rather than recorded from.
    if (!microphonePermissionGranted || (isVideo && !cameraPermissionGranted))
        requestPermissions();
    else
        prepareRecording();
}

void VLDRecordingSurveyViewController::onRecordingStopButton()
{
    if (recordingStatus == Recording)
        onRecordingStop(false);
}

void VLDRecordingSurveyViewController::onRecordingReset()
{
    VLDCommonFeedbackManager::shared().mediumImpackFeedback();
    onRecordingStop(true);
    changeRecordingStatus(Ready);
}

void VLDRecordingSurveyViewController::onRecordingPreview()
{
    if (recordingStatus != Recorded)
        return;
    RecordingPreviewManager::shared().preview(outputURL, isVideo);
}

void VLDRecordingSurveyViewController::onSwapCamera()
{
    // Passing the current rearCam as "front" flips the side: rear becomes front, and front becomes
    // rear.
    didSelectFrontCamera(rearCam);
}

void VLDRecordingSurveyViewController::didSelectFrontCamera(bool front)
{
    // Nothing happens for voice, during a take, or when the camera is already on that side.
    if (!isVideo || recordingStatus == Recording || rearCam == !front)
        return;
    rearCam = !front;
    // While a take is being reviewed only the side is stored; the camera restarts with it before
    // the next take.
    if (VLDCaptureDevices::camera().isAvailable() && recordingStatus != Recorded && !setupVideoCaptureSession()) {
        onRecordingStop(true);
        errorHandlingMessage();
    }
}

QString VLDRecordingSurveyViewController::transcriptionText(const QString &transcription, bool speechPermitted,
                                                            double seconds, const QString &type)
{
    const QString missing = QStringLiteral("(NO %1)").arg(type.toUpper());
    if (!transcription.isEmpty()) {
        // Under a second, the text also says the media is missing. For example, "hello", 0.5 and
        // "video" give "(Transcription) hello (NO VIDEO)".
        if (seconds < 1)
            return QStringLiteral("(Transcription) %1 %2").arg(transcription, missing);
        return QStringLiteral("(Transcription) %1").arg(transcription);
    }
    // With no words, the text tells whether speech was permitted; for example, permitted and 5 s
    // give "NO TRANSCRIPTION AVAILABLE".
    QString text = speechPermitted ? QStringLiteral("NO TRANSCRIPTION AVAILABLE") : QStringLiteral("SPEECH NOT RECOGNIZED");
    if (seconds < 1)
        text += QLatin1Char(' ') + missing;
    return text;
}

QString VLDRecordingSurveyViewController::getTranscriptionTextWithDuration(double seconds, const QString &type) const
{
    return transcriptionText(finalTranscription(), speechRecognitionPermissionGranted, seconds, type);
}

QString VLDRecordingSurveyViewController::timeFormatted(int seconds)
{
    // For example, 3725 gives "(01:02:05)", 75 gives "(01:15)" and 42 gives "(42 sec)".
    if (seconds >= 3600)
        return QString::asprintf("(%02d:%02d:%02d)", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (seconds >= 60)
        return QString::asprintf("(%02d:%02d)", seconds / 60, seconds % 60);
    return QStringLiteral("(%1 sec)").arg(seconds);
}

Json VLDRecordingSurveyViewController::makeRecordingObjectBody(const QString &type, const QByteArray &take, double duration,
                                                               const QString &userId, const QString &questionId,
                                                               const QString &transcription)
{
    // The device's keys go along so that the server can tell which device of which product sends the take.
    Json body = VLDSDKUtilities::basePayloadWithDictionary(Json {{"type", vld::json::from(type)}});
    // Empty takes and transcriptions leave their keys out of the body.
    if (!take.isEmpty())
        body["base64"] = take.toBase64().toStdString();
    body["duration"] = duration;
    body["id"] = vld::json::from(userId);
    body["questionId"] = vld::json::from(questionId);
    if (!transcription.isEmpty())
        body["transcription"] = vld::json::from(transcription);
    return body;
}

void VLDRecordingSurveyViewController::onSave()
{
    if (recordingStatus != Recorded || m_saving)
        return;
    // The flag and the disabled button stop a second upload of the same take.
    m_saving = true;
    confirmButton->setEnabled(false);
    // The button stands for the upload while it runs.
    confirmButton->setText(QStringLiteral("…"));
    // The recogniser may still be working through the end of the take: its last words belong in the answer.
    if (m_transcribing) {
        m_uploadWhenTranscribed = true;
        return;
    }
    upload();
}

void VLDRecordingSurveyViewController::uploadFailed()
{
    // The take is kept: the respondent may confirm again, or type instead.
    m_saving = false;
    confirmButton->setEnabled(true);
    confirmButton->setText(vld::ui::text("text_confirm"));
    errorHandlingMessage();
}

void VLDRecordingSurveyViewController::upload()
{
    const QString take = outputURL.toLocalFile();
    // An empty take keeps "base64" out of the fields; VLDJsonFileBody adds it from the file. The
    // duration is read from the file itself.
    const Json fields = makeRecordingObjectBody(typeName(), {}, VLDAudioFileWriter::mediaDurationSeconds(take),
                                                VLDSDKUserDefaults::respondentId(), data->objectId, finalTranscription());
    // The take travels as Base64 read from its file while it is sent, never whole in memory.
    std::unique_ptr<VLDJsonFileBody> body = VLDJsonFileBody::create(fields, "base64", take);
    // If no body could be made from the file, it fails like a refused upload, and the take is
    // kept.
    if (!body) {
        uploadFailed();
        return;
    }
    QPointer<VLDRecordingSurveyViewController> self(this);
    VLDSurveyNetworkManager::shared().post(
        QStringLiteral("makeRecordingObject"), std::move(body),
        [self](const Json &reply) {
            // The replies are moved to the main thread, and each is dropped if the screen is gone
            // by then.
            VLDSurveyUtilities::bringToMainThreadWithBlock([self, reply] {
                if (self)
                    self->didUpload(reply);
            });
        },
        [self](const Json &) {
            VLDSurveyUtilities::bringToMainThreadWithBlock([self] {
                if (self)
                    self->uploadFailed();
            });
        });
}

void VLDRecordingSurveyViewController::didUpload(const Json &reply)
{
    // The server's duration, not displayTime, decides whether the answer says its media is
    // missing.
    const double duration = vld::json::number(reply, "duration");
    // The answer is an array of the transcription text, the server's object id and the shown
    // seconds.
    const Json answer = Json::array({vld::json::from(getTranscriptionTextWithDuration(duration, typeName())),
                                     vld::json::from(vld::json::string(reply, "objectId")), displayTime});
    const QUrl file = outputURL;
    const qint32 seconds = displayTime;
    closeAndTell([answer, file, seconds](SurveyAnswerDelegate &host, const VLDSurveyDataObjectPtr &item) {
        if (host.didAnswer)
            host.didAnswer(answer, item);
        if (host.recordingCreatedAtURL)
            host.recordingCreatedAtURL(file, seconds, item);
    });
}

void VLDRecordingSurveyViewController::closeAndTell(
    const std::function<void(SurveyAnswerDelegate &host, const VLDSurveyDataObjectPtr &item)> &tell)
{
    // m_dismissed makes this run at most once, so only the first of the answer, open-end and
    // cancel paths reaches the delegate.
    if (m_dismissed)
        return;
    // The delegate and item are copied before dismiss, and the delegate is told after the screen
    // is hidden. If the delegate has expired, only closed() is emitted.
    const std::weak_ptr<SurveyAnswerDelegate> receiver = delegate;
    const VLDSurveyDataObjectPtr item = data;
    dismiss();
    if (const auto host = receiver.lock())
        tell(*host, item);
    emit closed();
}

void VLDRecordingSurveyViewController::errorHandlingMessage()
{
    auto *alert = new VLDAlertController(
        vld::ui::text(isVideo ? "msg_error_video_recording_text_instead" : "msg_error_audio_recording_text_instead"));
    alert->addAction(vld::ui::text("text_try_again"), VLDAlertController::ActionStyle::Cancel);
    QPointer<VLDRecordingSurveyViewController> self(this);
    // Only the text input action has a handler; "try again" just closes the alert and leaves the
    // screen Ready.
    alert->addAction(vld::ui::text("text_text_input"), VLDAlertController::ActionStyle::Default, [self](const QStringList &) {
        if (self)
            self->changeAnswerTypeToOpenEnd();
    });
    alert->present();
}

void VLDRecordingSurveyViewController::changeAnswerTypeToOpenEnd()
{
    // The take is dropped before the host is told to switch this question to a typed answer.
    onRecordingStop(true);
    closeAndTell([](SurveyAnswerDelegate &host, const VLDSurveyDataObjectPtr &item) {
        if (host.reloadDataSourceWithOpenEndType)
            host.reloadDataSourceWithOpenEndType(item);
    });
}

void VLDRecordingSurveyViewController::onClose()
{
    const auto cancel = [this] {
        onRecordingStop(true);
        closeAndTell([](SurveyAnswerDelegate &host, const VLDSurveyDataObjectPtr &item) {
            if (host.cancelAnswersForObject)
                host.cancelAnswersForObject(item);
        });
    };
    // Without a recorded take, closing cancels at once; with one, the respondent is asked first.
    if (recordingStatus != Recorded) {
        cancel();
        return;
    }
    auto *alert = new VLDAlertController(vld::ui::text("msg_are_you_sure_discard_recording"));
    alert->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    QPointer<VLDRecordingSurveyViewController> self(this);
    alert->addAction(vld::ui::text("text_confirm"), VLDAlertController::ActionStyle::Destructive, [self, cancel](const QStringList &) {
        if (self)
            cancel();
    });
    alert->present();
}

void VLDRecordingSurveyViewController::dismiss()
{
    // Later calls return at once, so the timers, devices and files are let go only once.
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_countDownTimer->stop();
    m_recordingTimer->stop();
    releaseDevices();
    // A video still being joined is dropped with the screen.
    m_joiningVideo = false;
    letGoOfFiles();
    // Removes the parent filter through which eventFilter follows the parent's size.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

bool VLDRecordingSurveyViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The screen covers the parent's whole rect until it is dismissed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_dismissed)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VLDRecordingSurveyViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape works like the close button, so a recorded take still asks before it is dropped.
    if (event->key() == Qt::Key_Escape) {
        onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VLDRecordingSurveyViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VLDSurveyColor::baseBackgroundColor());
}
