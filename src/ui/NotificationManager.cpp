#include "NotificationManager.h"

#include "VLDOverlay.h"
#include "VLDViewExtension.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMsecs = 80;
constexpr int kSpinnerBoxSide = 88;

/** The spinner's backdrop: a light veil over the window and a dark rounded box for the wheel. */
class SpinnerOverlay final : public QWidget
{
public:
    explicit SpinnerOverlay(QWidget *window)
        : QWidget(window)
    {
        vld::ui::setTag(this, NotificationManager::kSpinnerTag);
        setAttribute(Qt::WA_NoMousePropagation);
        VLDViewExtension::fillParent(this);
        auto *indicator = new VLDActivityIndicator(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(indicator, 0, Qt::AlignCenter);
        indicator->startAnimating();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 60));
        QRectF box(0, 0, kSpinnerBoxSide, kSpinnerBoxSide);
        box.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawRoundedRect(box, 12, 12);
    }
    // Everything under the spinner waits for the call to finish.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

VLDActivityIndicator::VLDActivityIndicator(QWidget *parent, int diameter)
    : QWidget(parent), m_timer(new QTimer(this)), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(kStepMsecs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void VLDActivityIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void VLDActivityIndicator::startAnimating()
{
    m_timer->start();
    show();
}

void VLDActivityIndicator::stopAnimating()
{
    m_timer->stop();
    hide();
}

bool VLDActivityIndicator::isAnimating() const
{
    return m_timer->isActive();
}

void VLDActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal spokeWidth = side * 0.09;
    QPen pen(m_color, spokeWidth, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor color = m_color;
        color.setAlphaF(m_color.alphaF() * (1.0 - age * 0.07));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.24), QPointF(0, -side * 0.44));
        painter.restore();
    }
}

void NotificationManager::showLoadingSpinner()
{
    QWidget *window = vld::ui::overlayWindow();
    if (!window || vld::ui::viewWithTag(window, kSpinnerTag))
        return;
    auto *overlay = new SpinnerOverlay(window);
    overlay->show();
    overlay->raise();
}

void NotificationManager::hideLoadingSpinner()
{
    // Every window is searched: the key window may have changed while the call was in flight,
    // and a spinner left behind would block its window for good.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (QWidget *overlay = vld::ui::viewWithTag(window, kSpinnerTag)) {
            vld::ui::setTag(overlay, 0);
            overlay->hide();
            overlay->deleteLater();
        }
    }
}
