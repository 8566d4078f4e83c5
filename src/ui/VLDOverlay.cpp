/*
 * Shared helpers for overlays. A tag kept in a dynamic widget property lets an overlay be found
 * again among a window's descendants, and coverWindow lays a keyboard-modal screen over a whole
 * window. Two size tests classify a window, the fades animate an opacity effect installed on the
 * view, and text sizes scale with the application font.
 */
#include "VLDOverlay.h"

#include <QApplication>
#include <QLabel>

#include "tracking/VLDScreenModel.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace vld::ui {

namespace {

// Stored as a dynamic property; a widget never tagged reads 0, since an absent property converts
// to 0.
constexpr char kTagProperty[] = "vld_tag";
constexpr int kTabletShortSide = 600;

// Installs a fresh opacity effect on the view, replacing any it had, and returns the animation
// unstarted so that the caller can connect to finished first; the animation is a child of the
// view.
QPropertyAnimation *fade(QWidget *view, int msecs, qreal from, qreal to)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setDuration(msecs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

void setTag(QWidget *view, int tag)
{
    view->setProperty(kTagProperty, tag);
}

int tag(const QWidget *view)
{
    return view->property(kTagProperty).toInt();
}

QWidget *viewWithTag(QWidget *root, int wanted)
{
    if (!root)
        return nullptr;
    if (tag(root) == wanted)
        return root;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (tag(child) == wanted)
            return child;
    }
    return nullptr;
}

QWidget *overlayWindow()
{
    return VLDScreenModel::keyWindow();
}

void coverWindow(QWidget *screen, QWidget *window, std::function<void()> onEscape)
{
    makeKeyboardModal(screen, std::move(onEscape));
    screen->setParent(window);
    // Sized once here; later window resizes reach the screen through the event filter installed
    // next.
    screen->setGeometry(window->rect());
    window->installEventFilter(screen);
    screen->show();
    screen->raise();
    screen->setFocus();
}

bool isTabletSized(const QSize &windowSize)
{
    return qMin(windowSize.width(), windowSize.height()) >= kTabletShortSide;
}

bool isLandscape(const QSize &windowSize)
{
    return windowSize.width() > windowSize.height();
}

void fadeIn(QWidget *view, int msecs)
{
    QPropertyAnimation *animation = fade(view, msecs, 0.0, 1.0);
    QPointer<QWidget> guarded(view);
    QObject::connect(animation, &QPropertyAnimation::finished, view, [guarded] {
        // Text draws sharper without the effect's off-screen pass.
        if (guarded)
            guarded->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fadeOutAndDelete(QWidget *view, int msecs, std::function<void()> done)
{
    QPropertyAnimation *animation = fade(view, msecs, 1.0, 0.0);
    // The view is hidden at once but freed later by the event loop, and `done` runs after that
    // deletion is scheduled.
    QObject::connect(animation, &QPropertyAnimation::finished, view, [view, done = std::move(done)] {
        view->hide();
        view->deleteLater();
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int textPixels(qreal points)
{
    constexpr qreal kUsualApplicationPoints = 9;
    const qreal applicationPoints = QApplication::font().pointSizeF();
    // Worked example: an application font of 12 points gives a scale of 12 / 9 = 1.33, so 15
    // points become 20 pixels. A font sized in pixels reports no point size and keeps a scale of
    // 1.
    const qreal scale = applicationPoints > 0 ? applicationPoints / kUsualApplicationPoints : 1.0;
    return qMax(1, qRound(points * scale));
}

QFont sizedFont(const QFont &base, int points, int weight)
{
    QFont font = base;
    font.setPixelSize(textPixels(points));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void setPointSize(QWidget *view, int points, int weight)
{
    view->setFont(sizedFont(view->font(), points, weight));
}

// Returns an unparented label, which the caller must parent. The plain text format shows any
// markup in `text` literally.
QLabel *label(const QString &text, int points, int weight, const QColor &color, bool wrap)
{
    auto *view = new QLabel(text);
    view->setWordWrap(wrap);
    view->setTextFormat(Qt::PlainText);
    setPointSize(view, points, weight);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    return view;
}

} // namespace vld::ui
