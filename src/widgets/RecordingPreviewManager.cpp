/*
 * Plays back a recorded audio or video take in a popup over the overlay window. PreviewPopup dims
 * the whole window and centres a card holding a title and close button, a video screen or (for
 * audio) a time label, a progress bar, a hidden error line and a play/pause button. It owns the
 * QMediaPlayer and starts playing as soon as it is built. A 60 Hz timer refreshes the progress,
 * and the player's signals refresh the button icon and reveal the error line. The close button, a
 * press outside the card and Esc all close it, which stops playback and deletes the popup;
 * RecordingPreviewManager opens one at a time.
 */
#include "RecordingPreviewManager.h"

#include "ui/VLDAccessibleControl.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

constexpr int kCardWidth = 320;
constexpr int kCardMargin = 16;
constexpr int kProgressFramesPerSecond = 60;
constexpr int kPlayIconSide = 28;

QString clock(qint64 msecs)
{
    // Whole seconds as minutes:seconds, e.g. 83450 ms gives "1:23".
    const qint64 seconds = msecs / 1000;
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

/** The dimmed backdrop with the card; owns the player. */
class PreviewPopup final : public QWidget
{
public:
    PreviewPopup(QWidget *window, const QUrl &url, bool video, int knownSeconds)
        : QWidget(window), m_knownMsecs(qint64(knownSeconds) * 1000)
    {
        // The popup covers the whole window so its backdrop dims everything and catches presses
        // outside the card.
        setGeometry(window->rect());
        setFocusPolicy(Qt::StrongFocus);
        const QString title = vld::ui::text(video ? "text_video_recorded" : "text_audio_recorded");
        vld::ui::makeAccessibleScreen(this, title);
        m_card = new QWidget(this);
        m_card->setObjectName(QStringLiteral("previewCard"));
        // The id selector styles only the card itself, not the widgets inside it.
        m_card->setStyleSheet(QStringLiteral("#previewCard { background: %1; border-radius: %2px; }")
                                  .arg(VLDSurveyColor::base2BackgroundColor().name())
                                  .arg(vld::ui::style::kCornerRadius));
        auto *layout = new QVBoxLayout(m_card);
        layout->setContentsMargins(16, 8, 16, 16);
        layout->setSpacing(8);
        layout->addLayout(titleRow(title));

        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
        if (video) {
            auto *screen = new QVideoWidget;
            // A 240-pixel screen, three quarters of the card's 320-pixel width.
            screen->setFixedHeight(kCardWidth * 3 / 4);
            m_player->setVideoOutput(screen);
            layout->addWidget(screen);
        } else {
            m_timeLabel = vld::ui::label(QString(), 22, QFont::Normal, VLDSurveyColor::baseTextColor());
            m_timeLabel->setAlignment(Qt::AlignCenter);
            layout->addWidget(m_timeLabel);
        }
        m_progress = new QProgressBar;
        vld::ui::style::makeProgressBar(m_progress);
        // Progress is kept in thousandths of the take.
        m_progress->setRange(0, 1000);
        layout->addWidget(m_progress);
        m_problem = vld::ui::label(vld::ui::text("text_recording_unplayable"), 14, QFont::Normal, VLDSurveyColor::baseTextColor());
        m_problem->setAlignment(Qt::AlignCenter);
        m_problem->hide();
        layout->addWidget(m_problem);
        layout->addWidget(m_playButton = playButton(), 0, Qt::AlignHCenter);

        // Signals are wired before the source is set and playback starts, so no early state or
        // error change is missed; the two direct calls below fill in the first state.
        connect(&m_progressTimer, &QTimer::timeout, this, [this] { showProgress(); });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { showPlayState(); });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { showProblem(); });
        // 1000 / 60 gives a 16-millisecond interval.
        m_progressTimer.start(1000 / kProgressFramesPerSecond);
        m_player->setSource(url);
        m_player->play();
        showProgress();
        showPlayState();
        // Placed once every part is in the card, so adjustSize sees the final height.
        placeCard();
        // The keyboard stays on the preview while it plays; Esc closes it as a tap beside the card does.
        vld::ui::makeKeyboardModal(this, [this] { close(); });
        show();
        raise();
        setFocus();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Black at alpha 110 of 255 dims the window behind the card.
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void resizeEvent(QResizeEvent *) override { placeCard(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press inside the card's rectangle leaves the popup open.
        if (!m_card->geometry().contains(event->position().toPoint()))
            close();
    }
    void closeEvent(QCloseEvent *) override
    {
        // Playback stops before the popup schedules its own deletion, which takes the player, its
        // audio output and the card with it as children.
        m_player->stop();
        deleteLater();
    }

private:
    QHBoxLayout *titleRow(const QString &title)
    {
        auto *row = new QHBoxLayout;
        row->addWidget(vld::ui::label(title, 17, QFont::DemiBold, VLDSurveyColor::baseTextColor()), 1);
        QToolButton *closeButton = vld::ui::style::makeCloseButton();
        closeButton->setObjectName(QStringLiteral("previewCloseButton"));
        connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
        row->addWidget(closeButton);
        return row;
    }

    QToolButton *playButton()
    {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("previewPlayButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoRaise(true);
        button->setIconSize(QSize(kPlayIconSide, kPlayIconSide));
        connect(button, &QToolButton::clicked, this, [this] {
            if (m_player->playbackState() == QMediaPlayer::PlayingState)
                m_player->pause();
            else
                m_player->play();
        });
        return button;
    }

    void placeCard()
    {
        // The card is at most kCardWidth wide, narrower when the window leaves less than a
        // 16-pixel margin each side: a 300-pixel window gives a 268-pixel card.
        m_card->setFixedWidth(qMin(kCardWidth, width() - 2 * kCardMargin));
        m_card->adjustSize();
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }

    void showPlayState()
    {
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        m_playButton->setIcon(VLDImages::named(QLatin1String(playing ? "pause.fill" : "play.fill"), VLDSurveyColor::primaryColor()));
        m_playButton->setToolTip(vld::ui::text(playing ? "text_video_pause" : "text_video_play"));
        m_playButton->setAccessibleName(m_playButton->toolTip());
    }

    void showProblem()
    {
        m_problem->show();
        m_playButton->setEnabled(false);
        // The error line makes the card taller, so the card is placed again.
        placeCard();
    }

    void showProgress()
    {
        // A take whose length the player has not read yet (or cannot read) shows the recorded length.
        const qint64 duration = m_player->duration() > 0 ? m_player->duration() : m_knownMsecs;
        // Example: with the duration unknown, 12 recorded seconds and 3 s played give 0.25 and a
        // bar value of 250; with no length at all the bar stays at 0.
        const double played = duration > 0 ? double(m_player->position()) / double(duration) : 0;
        m_progress->setValue(int(played * 1000));
        if (m_timeLabel)
            m_timeLabel->setText(QStringLiteral("%1 / %2").arg(clock(m_player->position()), clock(duration)));
    }

    qint64 m_knownMsecs;
    QWidget *m_card;
    QMediaPlayer *m_player;
    QProgressBar *m_progress;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_problem;
    QToolButton *m_playButton;
    QTimer m_progressTimer;
};

} // namespace

RecordingPreviewManager &RecordingPreviewManager::shared()
{
    // A function-local static, built on first use and shared by every caller.
    static RecordingPreviewManager manager;
    return manager;
}

void RecordingPreviewManager::videoPreviewWithURL(const QUrl &url)
{
    preview(url, true);
}

void RecordingPreviewManager::voicePreviewWithURL(const QUrl &url)
{
    preview(url, false);
}

void RecordingPreviewManager::preview(const QUrl &url, bool video, int knownSeconds)
{
    QWidget *window = vld::ui::overlayWindow();
    // Nothing opens without an overlay window, while m_popup still holds a popup, or for an
    // invalid URL.
    if (!window || m_popup || !url.isValid())
        return;
    m_popup = new PreviewPopup(window, url, video, knownSeconds);
}
