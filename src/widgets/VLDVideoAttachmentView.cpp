#include "VLDVideoAttachmentView.h"

#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "ui/VLDImages.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QMediaPlayer>
#include <QPainter>
#include <QToolButton>
#include <QVideoWidget>

namespace {
constexpr int kPlayButtonSide = 56;
}

VLDVideoAttachmentView::VLDVideoAttachmentView(const QString &link, QWidget *parent)
    : QWidget(parent),
      m_playable(VLDSurveyUtilities::developmentAddress(VLDSurveyVideoLink::playableURL(link))),
      m_embedded(VLDSurveyVideoLink::isYouTubeURL(link)),
      m_play(new QToolButton(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_play->setIcon(VLDImages::named(QStringLiteral("play.fill"), Qt::white));
    m_play->setIconSize(QSize(kPlayButtonSide / 2, kPlayButtonSide / 2));
    m_play->setFixedSize(kPlayButtonSide, kPlayButtonSide);
    m_play->setAutoRaise(true);
    m_play->setCursor(Qt::PointingHandCursor);
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: %1px; }").arg(kPlayButtonSide / 2));
    connect(m_play, &QToolButton::clicked, this, &VLDVideoAttachmentView::togglePlayback);
}

void VLDVideoAttachmentView::makePlayer()
{
    // Made on the first tap, not with the row: a page of several videos starts no media pipelines
    // until one is asked to play.
    auto *video = new QVideoWidget(this);
    video->setGeometry(rect());
    video->show();
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoOutput(video);
    m_player->setSource(m_playable);
    video->lower();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        // While it plays, a tap anywhere on the picture pauses it.
        m_play->setVisible(state != QMediaPlayer::PlayingState);
    });
}

void VLDVideoAttachmentView::togglePlayback()
{
    if (m_embedded) {
        QDesktopServices::openUrl(m_playable);
        return;
    }
    if (!m_player)
        makePlayer();
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void VLDVideoAttachmentView::mouseReleaseEvent(QMouseEvent *)
{
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

void VLDVideoAttachmentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void VLDVideoAttachmentView::resizeEvent(QResizeEvent *)
{
    if (auto *video = findChild<QVideoWidget *>())
        video->setGeometry(rect());
    QRect button(QPoint(), m_play->size());
    button.moveCenter(rect().center());
    m_play->setGeometry(button);
    m_play->raise();
}
