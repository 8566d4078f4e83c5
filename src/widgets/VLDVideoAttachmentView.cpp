/*
 * Builds a video row: a Stage child that holds the picture, a central play control and, for a link
 * played in place, a control bar. For an embedded link the constructor returns before the bar is
 * made, so the bar members stay nullptr and the code after it checks them. Play on such a link
 * only opens its playable address in the system's handler. For any other link, the first
 * togglePlayback makes the QMediaPlayer and QVideoWidget, and the player's signals then drive the
 * seek bar and the play icons. Full screen turns the Stage into its own window and back, and
 * layOutStage places the Stage's children whenever it is resized.
 */
#include "VLDVideoAttachmentView.h"

#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDImages.h"

#include <QAudio>
#include <QApplication>
#include <QAudioOutput>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVideoWidget>

#include <type_traits>

namespace {

constexpr int kPlayButtonSide = 56;
constexpr int kBarHeight = 36;
constexpr int kBarIconSide = 18;
constexpr int kVolumeWidth = 72;
/** How far Page Up and Page Down move the seek bar, in seconds. */
constexpr int kSeekPageSeconds = 30;
constexpr int kVolumeStep = 5;

/** A control of the bar: draws the focus ring, and a button acts on Return as on Space. */
template<typename Control>
class BarControl final : public Control
{
public:
    using Control::Control;

protected:
    // The control is painted first and the focus ring over it, so the ring is never covered.
    void paintEvent(QPaintEvent *event) override
    {
        Control::paintEvent(event);
        if (!this->hasFocus())
            return;
        QPainter painter(this);
        vld::ui::drawFocusRing(painter, QRectF(this->rect()), 4);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Compiled only for button types; a slider passes Return on to its base class.
        if constexpr (std::is_base_of_v<QAbstractButton, Control>) {
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
                this->click();
                return;
            }
        }
        Control::keyPressEvent(event);
    }
};

/** The SDK's text for "sdk_" + `key`. */
QString text(const char *key)
{
    return VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(key));
}

void name(QWidget *control, const QString &text)
{
    control->setAccessibleName(text);
    // The same text serves the screen reader and the tooltip.
    control->setToolTip(text);
}

QToolButton *barButton(const QString &icon)
{
    // Made without a parent; the bar's layout takes it over when it is added.
    auto *button = new BarControl<QToolButton>;
    button->setIcon(VLDImages::named(icon, Qt::white));
    button->setIconSize(QSize(kBarIconSide, kBarIconSide));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QSlider *barSlider()
{
    auto *slider = new BarControl<QSlider>(Qt::Horizontal);
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

} // namespace

/** The picture with its controls; on its own as a full-screen window while it fills the screen. */
class VLDVideoAttachmentView::Stage final : public QWidget
{
public:
    explicit Stage(VLDVideoAttachmentView *view)
        : QWidget(view)
        , m_view(view)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Black behind the picture, and behind the play control before any video widget exists.
        painter.fillRect(rect(), Qt::black);
    }

    // Runs for both sizes: in the row and as the full-screen window.
    void resizeEvent(QResizeEvent *) override { m_view->layOutStage(); }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        // While it plays, a tap anywhere on the picture pauses it.
        if (m_view->m_player && m_view->m_player->playbackState() == QMediaPlayer::PlayingState)
            m_view->m_player->pause();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Esc acts only in full screen; otherwise the key goes on to the base class.
        if (event->key() == Qt::Key_Escape && m_view->showsFullScreen()) {
            m_view->setShowsFullScreen(false);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        // Closing the full-screen window puts the video back in its place.
        event->ignore();
        m_view->setShowsFullScreen(false);
    }

private:
    VLDVideoAttachmentView *m_view;
};

VLDVideoAttachmentView::VLDVideoAttachmentView(const QString &link, QWidget *parent)
    : QWidget(parent),
      m_playable(VLDSurveyUtilities::developmentAddress(VLDSurveyVideoLink::playableURL(link))),
      m_embedded(VLDSurveyVideoLink::isYouTubeURL(link)),
      m_stage(new Stage(this)),
      m_play(new QToolButton(m_stage))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The large control is for the pointer; the keyboard has the bar's play button (or, for an
    // embedded video, this one).
    m_play->setIcon(VLDImages::named(QStringLiteral("play.fill"), Qt::white));
    m_play->setIconSize(QSize(kPlayButtonSide / 2, kPlayButtonSide / 2));
    m_play->setFixedSize(kPlayButtonSide, kPlayButtonSide);
    m_play->setAutoRaise(true);
    m_play->setCursor(Qt::PointingHandCursor);
    // A radius of half the side makes the button a circle.
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: %1px; }").arg(kPlayButtonSide / 2));
    name(m_play, text("text_video_play"));
    connect(m_play, &QToolButton::clicked, this, &VLDVideoAttachmentView::togglePlayback);
    // An embedded video gets no bar and keeps this button focusable as its only keyboard control.
    if (m_embedded)
        return;
    m_play->setFocusPolicy(Qt::NoFocus);

    m_bar = new QWidget(m_stage);
    // Clicks on the bar do not reach the Stage, so using a control does not pause the video.
    m_bar->setAttribute(Qt::WA_NoMousePropagation);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);

    m_barPlay = barButton(QStringLiteral("play.fill"));
    connect(m_barPlay, &QToolButton::clicked, this, &VLDVideoAttachmentView::togglePlayback);
    row->addWidget(m_barPlay);

    // In whole seconds, so that a screen reader reads out a position a person can follow.
    m_seek = barSlider();
    // An empty, disabled range until durationChanged gives the length.
    m_seek->setRange(0, 0);
    m_seek->setEnabled(false);
    m_seek->setSingleStep(kSeekStepSeconds);
    m_seek->setPageStep(kSeekPageSeconds);
    name(m_seek, text("text_video_position"));
    // Every change the user makes seeks, by arrow key or by drag; the player's own updates are
    // blocked below so they do not seek.
    connect(m_seek, &QSlider::valueChanged, this, [this](int seconds) {
        if (m_player)
            m_player->setPosition(qint64(seconds) * 1000);
    });
    row->addWidget(m_seek, 1);

    auto *speaker = new QLabel;
    speaker->setPixmap(VLDImages::pixmap(QStringLiteral("speaker.wave.2.fill"), QSize(kBarIconSide, kBarIconSide), Qt::white, devicePixelRatioF()));
    row->addWidget(speaker);
    m_volume = barSlider();
    m_volume->setRange(0, 100);
    // Starts at full volume; the value is applied when the player is made.
    m_volume->setValue(100);
    m_volume->setSingleStep(kVolumeStep);
    m_volume->setPageStep(4 * kVolumeStep);
    m_volume->setFixedWidth(kVolumeWidth);
    name(m_volume, text("text_video_volume"));
    connect(m_volume, &QSlider::valueChanged, this, [this](int percent) {
        if (m_player)
            m_player->audioOutput()->setVolume(QAudio::convertVolume(percent / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
    });
    row->addWidget(m_volume);

    m_fullScreen = barButton(QStringLiteral("arrow.up.left.and.arrow.down.right"));
    name(m_fullScreen, text("text_video_full_screen"));
    connect(m_fullScreen, &QToolButton::clicked, this, [this] { setShowsFullScreen(!showsFullScreen()); });
    row->addWidget(m_fullScreen);
    // Puts the bar's play icon and name in the not-playing state.
    playbackChanged(false);
}

void VLDVideoAttachmentView::makePlayer()
{
    // Made on the first tap, not with the row: a page of several videos starts no media pipelines
    // until one is asked to play.
    auto *video = new QVideoWidget(m_stage);
    // Lowered so that the play control stays above the picture.
    video->show();
    video->lower();
    m_player = new QMediaPlayer(this);
    // Parented to the player, so the audio output lasts as long as the player does.
    m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoOutput(video);
    m_player->setSource(m_playable);
    // Places the new video widget at once, since the Stage may not be resized again.
    layOutStage();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { playbackChanged(state == QMediaPlayer::PlayingState); });
    // The rest wires up the bar, which only a non-embedded view has.
    if (!m_seek)
        return;
    m_player->audioOutput()->setVolume(
        QAudio::convertVolume(m_volume->value() / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 durationMs) {
        // Blocked so that resetting the range, which may clamp the value, does not seek.
        const QSignalBlocker quiet(m_seek);
        // Rounded up to whole seconds: 61500 ms gives 62, so the end can be reached.
        m_seek->setRange(0, int((durationMs + 999) / 1000));
        m_seek->setEnabled(durationMs > 0);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 positionMs) {
        // The player's progress moves the bar without seeking; a hand on the bar wins.
        if (m_seek->isSliderDown())
            return;
        const QSignalBlocker quiet(m_seek);
        // Truncated, so 61500 ms shows 61; blocked so the update does not seek the player back to
        // the whole second.
        m_seek->setValue(int(positionMs / 1000));
    });
}

void VLDVideoAttachmentView::togglePlayback()
{
    if (m_embedded) {
        // Every press opens the address again; no player is ever made for an embedded video.
        QDesktopServices::openUrl(m_playable);
        return;
    }
    if (!m_player)
        makePlayer();
    // Any state other than playing, paused or stopped, starts playback.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void VLDVideoAttachmentView::playbackChanged(bool playing)
{
    // The large control shows only while the video is not playing.
    m_play->setVisible(!playing);
    // Only a view with a bar has a bar button to update.
    if (!m_barPlay)
        return;
    m_barPlay->setIcon(VLDImages::named(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white));
    name(m_barPlay, text(playing ? "text_video_pause" : "text_video_play"));
}

bool VLDVideoAttachmentView::showsFullScreen() const
{
    // The Stage is a window only in full screen, so that state is the answer.
    return m_stage->isWindow();
}

void VLDVideoAttachmentView::setShowsFullScreen(bool fullScreen)
{
    // Without the toggle there is no bar, so an embedded view never goes full screen; asking for
    // the current state does nothing.
    if (!m_fullScreen || fullScreen == showsFullScreen())
        return;
    // Read before the window flags change, because reparenting can move the focus.
    const bool hadFocus = m_stage->isAncestorOf(QApplication::focusWidget());
    if (fullScreen) {
        // Changing the window flags hides the widget, so each branch shows it again.
        m_stage->setWindowFlags(Qt::Window);
        m_stage->showFullScreen();
        m_stage->activateWindow();
    } else {
        m_stage->setWindowFlags(Qt::Widget);
        // Back as a child it fills the row again; resizeEvent left it alone while it was a window.
        m_stage->setGeometry(rect());
        m_stage->show();
        // Gives activation back to the survey's window.
        window()->activateWindow();
    }
    m_fullScreen->setIcon(VLDImages::named(fullScreen ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                      : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                           Qt::white));
    name(m_fullScreen, text(fullScreen ? "text_video_exit_full_screen" : "text_video_full_screen"));
    // The keyboard stays on the toggle, in the full-screen window and back in the survey.
    if (fullScreen || hadFocus)
        m_fullScreen->setFocus(Qt::OtherFocusReason);
}

void VLDVideoAttachmentView::layOutStage()
{
    const QRect area = m_stage->rect();
    // A view without a bar gives the picture the whole height.
    const int barHeight = m_bar ? kBarHeight : 0;
    const QRect picture(area.topLeft(), QSize(area.width(), area.height() - barHeight));
    // The video widget exists only after makePlayer; until then only the play control is placed.
    if (auto *video = m_stage->findChild<QVideoWidget *>())
        video->setGeometry(picture);
    QRect button(QPoint(), m_play->size());
    // Centred on the picture rather than the whole Stage, so the bar does not shift it.
    button.moveCenter(picture.center());
    m_play->setGeometry(button);
    m_play->raise();
    if (m_bar)
        m_bar->setGeometry(area.left(), picture.bottom() + 1, area.width(), barHeight);
}

void VLDVideoAttachmentView::resizeEvent(QResizeEvent *)
{
    // While full screen, the Stage keeps the screen's geometry.
    if (!showsFullScreen())
        m_stage->setGeometry(rect());
}
