#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QFontMetrics;
class QPainter;

namespace vld::ui {

/**
 * A text a widget draws itself: what, in which font, into which rectangle (in the widget's
 * coordinates) and with which QPainter::drawText flags.
 */
struct PaintedText
{
    QString text;
    QFont font;
    QRectF rect;
    int flags = Qt::AlignCenter;
};

/**
 * A widget that draws texts in its paintEvent lays them out in paintedTexts() and draws what that
 * returns, so that a check of whether texts fit measures exactly what is drawn.
 */
class PaintedTexts
{
public:
    virtual ~PaintedTexts() = default;
    virtual QList<PaintedText> paintedTexts() const = 0;
};

/** Draws `text` with the painter's pen. */
void drawText(QPainter &painter, const PaintedText &text);

/** The width of the widest word of `text`: a wrapped text needs at least that much. */
int widestWord(const QFontMetrics &metrics, const QString &text);

} // namespace vld::ui
