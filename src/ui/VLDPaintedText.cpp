#include "VLDPaintedText.h"

#include <QFontMetrics>
#include <QPainter>

namespace vld::ui {

void drawText(QPainter &painter, const PaintedText &text)
{
    painter.setFont(text.font);
    painter.drawText(text.rect, text.flags, text.text);
}

int widestWord(const QFontMetrics &metrics, const QString &text)
{
    // Laid out as narrow as it goes, the text has one word a line, each as wide as drawn.
    return metrics.boundingRect(QRect(0, 0, 1, 1 << 20), Qt::TextWordWrap, text).width();
}

} // namespace vld::ui
