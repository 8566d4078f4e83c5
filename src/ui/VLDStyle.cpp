/*
 * Gives survey widgets a shared look. Each make function writes a Qt style sheet from palette
 * colours read at call time, so a widget keeps the appearance and theme it was styled under until
 * it is styled again. paintCard is meant to be called from a paint event. keepReadableColumn
 * attaches a helper object that re-centres a screen's content on each resize through columnInset.
 * contrastRatio applies the WCAG relative luminance formula to two colours.
 */
#include "VLDStyle.h"

#include "VLDImages.h"
#include "VLDOverlay.h"
#include "VLDSurveyColor.h"
#include "VLDSurveyUIUtilities.h"
#include "VLDText.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vld::ui::style {

namespace {

// Width in pixels of the border a focused control gets.
constexpr int kFocusRingWidth = 2;

double channelLuminance(double value)
{
    // Undoes the sRGB transfer curve for one channel in 0 to 1: values up to 0.04045 are only
    // scaled, while 0.5 becomes about 0.214.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    // The weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * channelLuminance(color.redF()) + 0.7152 * channelLuminance(color.greenF())
        + 0.0722 * channelLuminance(color.blueF());
}

/** Grows a screen's layout margins so that its content stays a readable column. */
class ReadableColumn : public QObject
{
public:
    // Parented to the screen, so it is deleted with it. The margins given here stay the base, and
    // each apply() adds the inset to them, so repeated resizes never pile up.
    ReadableColumn(QWidget *screen, const QMargins &designMargins, int width)
        : QObject(screen), m_screen(screen), m_designMargins(designMargins), m_width(width)
    {
        screen->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_screen && event->type() == QEvent::Resize)
            apply();
        // Returning false lets the screen handle its resize as usual.
        return false;
    }

private:
    void apply()
    {
        // With a 1000-pixel screen and a 540 column each side gains 230; the screen must still
        // have a layout here.
        const int side = columnInset(m_screen->width(), m_width);
        m_screen->layout()->setContentsMargins(m_designMargins + QMargins(side, 0, side, 0));
    }

    QWidget *m_screen;
    QMargins m_designMargins;
    int m_width;
};

void finish(QPushButton *button)
{
    button->setCursor(Qt::PointingHandCursor);
    vld::ui::setPointSize(button, kButtonPoints, kButtonWeight);
}

} // namespace

// The two-argument arg fills %1 and %2 with fill and title colours. Each later arg fills the
// lowest remaining placeholder: radius %3, ring width %4, then ring colour, disabled background
// and disabled title as %5 to %7.
void makePrimaryButton(QPushButton *button)
{
    const QColor fill = VLDSurveyUIUtilities::buttonFillColor();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                         " padding: 0 20px; }"
                                         "QPushButton:focus { border: %4px solid %5; }"
                                         "QPushButton:disabled { background: %6; color: %7; }")
                              .arg(fill.name(), VLDSurveyUIUtilities::invertTextColor().name())
                              .arg(kCornerRadius)
                              .arg(kFocusRingWidth)
                              .arg(VLDSurveyColor::baseTextColor().name(), VLDSurveyColor::base5GrayColor().name(),
                                   VLDSurveyColor::base2GrayColor().name()));
    finish(button);
}

void makeSecondaryButton(QPushButton *button)
{
    const QString tint = VLDSurveyColor::primaryColor().name();
    // arg replaces every %1, so one tint colours the title, the outline and the focus ring.
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                         " border-radius: %2px; padding: 0 20px; }"
                                         "QPushButton:focus { border: %3px solid %1; }"
                                         "QPushButton:disabled { color: %4; border-color: %4; }")
                              .arg(tint)
                              .arg(kCornerRadius)
                              .arg(kFocusRingWidth)
                              .arg(VLDSurveyColor::base3GrayColor().name()));
    finish(button);
}

QToolButton *makeCloseButton(int iconSide)
{
    // Returned without a parent; the caller puts it into a layout or gives it one.
    auto *close = new QToolButton;
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoRaise(true);
    close->setIconSize(QSize(iconSide, iconSide));
    close->setIcon(VLDImages::named(QStringLiteral("xmark.circle.fill"), VLDSurveyColor::base3GrayColor()));
    close->setToolTip(vld::ui::text("text_close"));
    // The accessible name repeats the localised tooltip text.
    close->setAccessibleName(close->toolTip());
    // A radius of half the icon plus the 2-pixel padding makes the box round: with 26 the box is
    // 30 wide and the radius 15.
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: %1px; padding: 2px; }"
                                        "QToolButton:focus { border: %2px solid %3; }")
                             .arg(iconSide / 2 + 2)
                             .arg(kFocusRingWidth)
                             .arg(VLDSurveyColor::primaryColor().name()));
    return close;
}

void makeSlider(QSlider *slider, bool answered, int handleSide)
{
    const QColor track = VLDSurveyColor::base4GrayColor();
    // Until answered the filled part takes the track colour, so no value reads as chosen.
    const QColor fill = answered ? VLDSurveyColor::primaryColor() : track;
    // For handleSide 24 the width is 22, and the 1-pixel border on each side brings it to 24.
    // Margin -10 lets the handle overhang the 4-pixel groove by 10 above and below, and radius 11
    // makes it round.
    slider->setStyleSheet(QStringLiteral(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
        "QSlider::add-page:horizontal { background: %1; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; border: 1px solid %3; width: %4px; height: %4px;"
        " margin: -%5px 0; border-radius: %6px; }"
        "QSlider::handle:horizontal:focus { border: %7px solid %8; }")
                              .arg(track.name(), fill.name(), VLDSurveyColor::base3GrayColor().name())
                              .arg(handleSide - 2)
                              .arg((handleSide - 4) / 2)
                              .arg((handleSide - 2) / 2)
                              .arg(kFocusRingWidth)
                              .arg(VLDSurveyColor::primaryColor().name()));
}

void paintCard(QWidget *card, const QColor &fill, const QColor &outline, qreal radius)
{
    QPainter painter(card);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid outline means no pen, so only the fill is drawn, over the whole rectangle.
    painter.setPen(outline.isValid() ? QPen(outline, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // A hairline is drawn on the half pixel, so that it is sharp and inside the widget.
    const QRectF area = outline.isValid() ? QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(card->rect());
    painter.drawRoundedRect(area, radius, radius);
}

void makeTextField(QWidget *field)
{
    // The selector is the widget's run-time class name, so one sheet fits a line edit and a text
    // edit alike.
    const QString type = QLatin1String(field->metaObject()->className());
    field->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px; padding: 4px; }"
                                        "%1:focus { border: %6px solid %7; }")
                             .arg(type, VLDSurveyColor::base3BackgroundColor().name(), VLDSurveyColor::baseTextColor().name(),
                                  VLDSurveyColor::base3GrayColor().name())
                             .arg(kCornerRadius)
                             .arg(kFocusRingWidth)
                             .arg(VLDSurveyColor::primaryColor().name()));
}

void makeProgressBar(QProgressBar *bar)
{
    constexpr int kHeight = 4;
    bar->setTextVisible(false);
    bar->setFixedHeight(kHeight);
    // %3 is filled last with half the height, 2, so the 4-pixel bar and its chunk both get fully
    // rounded ends.
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                           .arg(VLDSurveyColor::base4GrayColor().name(), VLDSurveyColor::primaryColor().name())
                           .arg(kHeight / 2));
}

void useThinScrollBars(QAbstractScrollArea *area)
{
    // The handle is the grey of secondary text at half strength: visible on light and dark grounds.
    QColor handle = VLDSurveyColor::base2GrayColor();
    handle.setAlphaF(0.6);
    // HexArgb keeps the alpha, 153 of 255, in the colour text; the default name() would drop it.
    const QString sheet = QStringLiteral("QScrollBar { background: transparent; border: none; margin: 2px; }"
                                         "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
                                         "QScrollBar::handle { background: %1; border-radius: 2px; }"
                                         "QScrollBar::handle:vertical { min-height: 32px; }"
                                         "QScrollBar::handle:horizontal { min-width: 32px; }"
                                         "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                                         "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                              .arg(handle.name(QColor::HexArgb));
    // Set on each bar rather than on the area, so the area's other children keep their own style.
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
}

int columnInset(int width, int column)
{
    // Half of what the width exceeds the column, never negative: 1000 and 540 give 230, while 400
    // and 540 give 0.
    return std::max(0, (width - column) / 2);
}

void keepReadableColumn(QWidget *screen, int width)
{
    // The helper is owned by the screen, so no pointer needs keeping; the layout's margins at this
    // moment become the design margins.
    new ReadableColumn(screen, screen->layout()->contentsMargins(), width);
}

double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Lighter over darker, each offset by 0.05: white on black gives 1.05 / 0.05 = 21, and a mid
    // grey of 0.5 on white about 1.05 / 0.264, roughly 4.0.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace vld::ui::style
