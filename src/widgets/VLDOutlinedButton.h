#pragma once

#include <QSize>
#include <QString>

class QPushButton;

namespace vld::widgets {

/** A button of `size` (wider or taller where its title needs it) with a blue outline and title, both grey while it is disabled. */
QPushButton *outlinedButton(const QString &title, const QSize &size);

} // namespace vld::widgets
