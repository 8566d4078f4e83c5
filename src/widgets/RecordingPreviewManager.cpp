#include "RecordingPreviewManager.h"

#include "ui/VLDAccessibleControl.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

constexpr int kCardWidth = 320;
constexpr int kProgressFramesPerSecond = 60;

QString clock(qint64 msecs)
{
    const qint64 seconds = msecs / 1000;
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

/** The dimmed backdrop with the card; owns the player. */
class PreviewPopup final : public QWidget
{
public:
    PreviewPopup(QWidget *window, const QUrl &url, bool video)
        : QWidget(window)
    {
        setGeometry(window->rect());
        setFocusPolicy(Qt::StrongFocus);
        vld::ui::makeAccessibleScreen(this, vld::ui::text(video ? "text_video_recorded" : "text_audio_recorded"));
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("previewCard"));
        card->setStyleSheet(QStringLiteral("#previewCard { background: %1; border-radius: 12px; }")
                                .arg(VLDSurveyColor::base2BackgroundColor().name()));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 12, 12, 12);
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
        if (video) {
            auto *screen = new QVideoWidget;
            screen->setFixedHeight(kCardWidth * 3 / 4);
            screen->setStyleSheet(QStringLiteral("border-radius: 3px;"));
            m_player->setVideoOutput(screen);
            layout->addWidget(screen);
        } else {
            m_timeLabel = new QLabel;
            m_timeLabel->setAlignment(Qt::AlignCenter);
            m_timeLabel->setFixedHeight(60);
            QFont font = m_timeLabel->font();
            font.setPixelSize(vld::ui::textPixels(22));
            m_timeLabel->setFont(font);
            layout->addWidget(m_timeLabel);
        }
        m_progress = new QProgressBar;
        vld::ui::style::makeProgressBar(m_progress);
        m_progress->setRange(0, 1000);
        layout->addWidget(m_progress);
        card->setFixedWidth(kCardWidth);
        card->adjustSize();
        card->move((width() - card->width()) / 2, (height() - card->height()) / 2);
        connect(&m_progressTimer, &QTimer::timeout, this, [this] { showProgress(); });
        m_progressTimer.start(1000 / kProgressFramesPerSecond);
        m_player->setSource(url);
        m_player->play();
        showProgress();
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
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *) override { close(); }
    void closeEvent(QCloseEvent *) override
    {
        m_player->stop();
        deleteLater();
    }

private:
    void showProgress()
    {
        const qint64 duration = m_player->duration();
        const double played = duration > 0 ? double(m_player->position()) / double(duration) : 0;
        m_progress->setValue(int(played * 1000));
        if (m_timeLabel)
            m_timeLabel->setText(QStringLiteral("%1 / %2").arg(clock(m_player->position()), clock(duration)));
    }

    QMediaPlayer *m_player;
    QProgressBar *m_progress;
    QLabel *m_timeLabel = nullptr;
    QTimer m_progressTimer;
};

} // namespace

RecordingPreviewManager &RecordingPreviewManager::shared()
{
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

void RecordingPreviewManager::preview(const QUrl &url, bool video)
{
    QWidget *window = vld::ui::overlayWindow();
    if (!window || m_popup || !url.isValid())
        return;
    m_popup = new PreviewPopup(window, url, video);
}
