#include "VLDOutlinedButton.h"

#include "ui/VLDStyle.h"

#include <QPushButton>

namespace vld::widgets {

QPushButton *outlinedButton(const QString &title, const QSize &size)
{
    auto *button = new QPushButton(title);
    vld::ui::style::makeSecondaryButton(button);
    // The design size, or larger where the title needs it (a larger desktop font, a longer translation).
    button->setFixedSize(size.expandedTo(button->sizeHint()));
    return button;
}

} // namespace vld::widgets
