#include "VLDOutlinedButton.h"

#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QPushButton>

namespace {
constexpr int kTitlePoints = 17;
constexpr int kCornerRadius = 8;
/** Room kept between the title and the outline on either side. */
constexpr int kTitleInset = 12;
} // namespace

namespace vld::widgets {

QPushButton *outlinedButton(const QString &title, const QSize &size)
{
    auto *button = new QPushButton(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                         " border-radius: %3px; }"
                                         "QPushButton:disabled { color: %2; border-color: %2; }")
                              .arg(VLDSurveyColor::primaryColor().name(), VLDSurveyColor::base3GrayColor().name())
                              .arg(kCornerRadius));
    vld::ui::setPointSize(button, kTitlePoints);
    // The design size, or larger where the title needs it (a larger desktop font, a longer translation).
    const QFontMetrics metrics = button->fontMetrics();
    button->setFixedSize(size.expandedTo(QSize(metrics.horizontalAdvance(title) + 2 * kTitleInset, metrics.height() + kTitleInset)));
    return button;
}

} // namespace vld::widgets
