#include "VLDScreenRecordManager.h"

#include "VLDFrameClock.h"
#include "VLDMovieWriter.h"
#include "VLDScreenRecordingStatusView.h"
#include "sdk/VLDConsent.h"
#include "sdk/VLDLocalTempFiles.h"
#include "tracking/VLDScreenModel.h"
#include "tracking/VLDScreenshot.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QWidget>

#include <utility>

namespace {

// Per-frame lines are debug output, off unless the category is enabled.
Q_LOGGING_CATEGORY(lcRecording, "vld.recording", QtWarningMsg)

constexpr int kFrameIntervalMsecs = 1000 / VLDScreenRecordManager::kFramesPerSecond;

/** Whether `window` belongs to `host`: it is the host, or a window opened from it (at any depth). */
bool belongsTo(QWidget *window, QWidget *host)
{
    for (int depth = 0; window && depth < 32; ++depth) {
        if (window == host)
            return true;
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    }
    return false;
}

/**
 * The window the person is looking at: the key window, or, when that is a dialog or pop-up
 * opened from another window, the window it was opened from (the recording shows it underneath).
 */
QWidget *recordedWindow()
{
    QWidget *window = VLDScreenModel::currentKeyWindow();
    for (int depth = 0; window && window->parentWidget() && depth < 32; ++depth) {
        QWidget *opener = window->parentWidget()->window();
        if (!opener->isVisible())
            break;
        window = opener;
    }
    return window;
}

/**
 * One frame as the person sees it: the window with the dialogs presented over it, then the
 * pop-ups (menus, lists, tips) opened from it, which always stand in front.
 */
QImage drawFrame(QWidget *window)
{
    QImage picture = vld::screenshot::drawWindow(window, 1.0);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = candidate->windowType();
        if (candidate == window || !candidate->isVisible() || (type != Qt::Popup && type != Qt::ToolTip)
            || !belongsTo(candidate->parentWidget() ? candidate->parentWidget()->window() : nullptr, window))
            continue;
        painter.drawPixmap(candidate->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), candidate->grab());
    }
    return picture;
}

} // namespace

VLDScreenRecordManager &VLDScreenRecordManager::shared()
{
    static VLDScreenRecordManager *instance = new VLDScreenRecordManager;
    return *instance;
}

VLDScreenRecordManager::VLDScreenRecordManager()
    : m_defaultClock(new VLDTimerFrameClock(this))
{
    connect(m_defaultClock, &VLDFrameClock::tick, this, &VLDScreenRecordManager::captureFrame);
    // A movie cut off by the end of the application is of no use: its worker stops and its file goes.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &VLDScreenRecordManager::abandonRecording);
}

void VLDScreenRecordManager::abandonRecording()
{
    if (!isRecording())
        return;
    frameClock().stop();
    removeRecordingStatusView();
    m_writer.reset();
    m_recordingBlock = nullptr;
    m_state = State::Idle;
    if (std::exchange(m_holdingFile, false))
        VLDLocalTempFiles::release(fileURL().toLocalFile());
}

VLDScreenRecordManager::~VLDScreenRecordManager() = default;

QUrl VLDScreenRecordManager::fileURL()
{
    return QUrl::fromLocalFile(QDir(VLDLocalTempFiles::directory()).filePath(QLatin1String(kFileName)));
}

VLDFrameClock &VLDScreenRecordManager::frameClock() const
{
    return m_installedClock ? *m_installedClock : *m_defaultClock;
}

void VLDScreenRecordManager::setFrameClock(VLDFrameClock *clock)
{
    if (isRecording())
        return;
    if (m_installedClock)
        disconnect(m_installedClock, &VLDFrameClock::tick, this, &VLDScreenRecordManager::captureFrame);
    m_installedClock = clock;
    if (clock)
        connect(clock, &VLDFrameClock::tick, this, &VLDScreenRecordManager::captureFrame);
}

void VLDScreenRecordManager::startScreenRecordingWithMaxLengh(int maxLength, RecordingBlock completion)
{
    // A second start would throw away the movie under way and leave its owner waiting for ever.
    if (isRecording()) {
        qCWarning(lcRecording) << "a screen recording is already under way";
        deliverLater(std::move(completion), {});
        return;
    }
    if (maxLength < 1) {
        qCWarning(lcRecording) << "a screen recording needs a length limit of at least one second, not" << maxLength;
        deliverLater(std::move(completion), {});
        return;
    }
    if (!VLDConsent::allows(VLDConsentFeature::Recordings)) {
        qCInfo(lcConsent) << "screen recording not started: no consent for recordings";
        deliverLater(std::move(completion), {});
        return;
    }
    m_recordingBlock = std::move(completion);
    m_maxLength = maxLength;
    m_sessionStartTime = 0;
    removeRecordingStatusView();
    m_writer.reset();
    if (!setupAssetWriter()) {
        complete({});
        return;
    }
    m_state = State::Starting;
    frameClock().start(kFrameIntervalMsecs);
}

bool VLDScreenRecordManager::setupAssetWriter()
{
    const QString path = fileURL().toLocalFile();
    QFile::remove(path);
    // Held from here until its receiver has had it: clearing the SDK's folder leaves it alone.
    if (!std::exchange(m_holdingFile, true))
        VLDLocalTempFiles::retain(path);
    QWidget *window = recordedWindow();
    if (!window) {
        qCWarning(lcRecording) << "no window to record";
        return false;
    }
    VLDMovieWriter::Settings settings;
    settings.size = window->size();
    settings.framesPerSecond = kFramesPerSecond;
    settings.averageBitRate = kAverageBitRate;
    m_writer = std::make_unique<VLDMovieWriter>(path, settings);
    // A writer that fails ends the recording as a capture stopped by an error would.
    connect(m_writer.get(), &VLDMovieWriter::failed, this, [this](const QString &message) {
        qCWarning(lcRecording) << "screen recording failed:" << message;
        if (m_state == State::Starting || m_state == State::Recording)
            complete({});
    });
    return m_writer->startWriting();
}

void VLDScreenRecordManager::captureFrame()
{
    if ((m_state != State::Starting && m_state != State::Recording) || !m_writer)
        return;
    // Consent withdrawn while recording: the movie ends at once and its file goes with it.
    if (!VLDConsent::allows(VLDConsentFeature::Recordings)) {
        qCInfo(lcConsent) << "screen recording ended and discarded: consent for recordings withdrawn";
        complete({});
        return;
    }
    const qint64 now = frameClock().elapsedMsecs();
    // The limit is counted in the movie's own frame slots (the movie is never longer than it),
    // and by time alone: a window that is hidden or gone does not hold it off.
    if (m_state == State::Recording
        && VLDMovieWriter::frameSlot(now - m_sessionStartTime, kFramesPerSecond) >= qint64(m_maxLength) * kFramesPerSecond) {
        onStopRecording();
        return;
    }
    QWidget *window = recordedWindow();
    if (!window)
        return;
    if (m_state == State::Starting) {
        m_state = State::Recording;
        m_sessionStartTime = now;
        addRecordingStatusView();
    }
    // An overlay added to the window since (a popup card, a toast) must not cover the bubble.
    if (m_recordingStatusView && m_recordingStatusView->parentWidget()
        && m_recordingStatusView->parentWidget()->children().constLast() != m_recordingStatusView)
        m_recordingStatusView->raise();
    if (VLDViewTrackingManager::shared().currentViewIsSensitive()) {
        if (m_recordingStatusView)
            m_recordingStatusView->showSensitivePausedView(true);
        qCDebug(lcRecording) << "butter skipped due to sensitive";
        return;
    }
    if (m_recordingStatusView)
        m_recordingStatusView->showSensitivePausedView(false);
    // Drawing costs the main thread; a frame the writer cannot take now is not drawn.
    if (!m_writer->isReadyForMoreMediaData()) {
        qCDebug(lcRecording) << "frame skipped: the encoder is behind";
        return;
    }
    // The movie is in points: drawn at one pixel per point, a high-density screen costs no more.
    const QImage frame = drawFrame(window);
    if (frame.isNull()) {
        qCDebug(lcRecording) << "frame skipped: what it must mask cannot be placed";
        return;
    }
    if (m_writer->appendFrame(frame, now - m_sessionStartTime))
        qCDebug(lcRecording) << "buffer added";
}

void VLDScreenRecordManager::onStopRecording()
{
    if (m_state != State::Starting && m_state != State::Recording)
        return;
    frameClock().stop();
    removeRecordingStatusView();
    if (m_state == State::Starting || !m_writer || m_writer->status() != VLDMovieWriter::Status::Writing) {
        // Not a single frame arrived: there is no movie to hand over.
        complete({});
        return;
    }
    m_state = State::Finishing;
    const bool finishing = m_writer->finishWriting([this](bool ok) {
        const QUrl file = fileURL();
        if (!ok)
            qCWarning(lcRecording) << "the screen recording could not be finished:" << m_writer->errorString();
        complete(ok && QFile::exists(file.toLocalFile()) ? file : QUrl());
    });
    if (!finishing)
        complete({});
}

void VLDScreenRecordManager::complete(const QUrl &file)
{
    frameClock().stop();
    removeRecordingStatusView();
    // The writer may be the caller: it goes once the current call has returned.
    if (m_writer)
        m_writer.release()->deleteLater();
    m_state = State::Idle;
    RecordingBlock completion = std::move(m_recordingBlock);
    m_recordingBlock = nullptr;
    const bool held = std::exchange(m_holdingFile, false);
    QMetaObject::invokeMethod(this, [completion = std::move(completion), file, held] {
        if (completion)
            completion(file);
        // The receiver holds the movie itself for as long as it needs it; otherwise it goes now.
        const QString path = fileURL().toLocalFile();
        if (held)
            VLDLocalTempFiles::release(path);
        VLDLocalTempFiles::removeUnlessRetained(path);
    }, Qt::QueuedConnection);
}

void VLDScreenRecordManager::deliverLater(RecordingBlock completion, const QUrl &file)
{
    if (!completion)
        return;
    QMetaObject::invokeMethod(&shared(), [completion = std::move(completion), file] { completion(file); },
                              Qt::QueuedConnection);
}

void VLDScreenRecordManager::addRecordingStatusView()
{
    if (m_recordingStatusView)
        return;
    QWidget *window = recordedWindow();
    if (!window)
        return;
    m_recordingStatusView = new VLDScreenRecordingStatusView(window);
    m_recordingStatusView->setTarget([this] { onStopRecording(); });
    m_recordingStatusView->setLongButtonView();
}

void VLDScreenRecordManager::removeRecordingStatusView()
{
    if (!m_recordingStatusView)
        return;
    m_recordingStatusView->hide();
    // A tap on the bubble is still being delivered to it.
    m_recordingStatusView->deleteLater();
    m_recordingStatusView = nullptr;
}
