#include "MiniMultiGridView.h"

#include "VLDGridRows.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPaintedText.h"
#include "ui/VLDSurveyColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kPitch = 36;
constexpr int kMinimumPitch = 18;
constexpr int kLineHeight = 32;
constexpr int kNumberCircle = 22;
constexpr int kHeadPoints = 14;

void drawCheckBox(QPainter &painter, const QRectF &box, bool filled)
{
    const QColor blue = VLDSurveyColor::primaryColor();
    painter.setPen(QPen(filled ? blue : VLDSurveyColor::base2GrayColor(), 1.5));
    painter.setBrush(filled ? blue : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 4, 4);
    if (!filled)
        return;
    QPainterPath tick;
    // The tick runs through fixed fractions of the box, so it scales with any box side.
    tick.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void drawCircle(QPainter &painter, const QRectF &box, bool filled)
{
    const QColor blue = VLDSurveyColor::primaryColor();
    painter.setPen(QPen(filled ? blue : VLDSurveyColor::base2GrayColor(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    if (!filled)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    // The inner dot is inset 22% of the width on each side; a 24 px circle gets a dot of about
    // 13.4 px.
    const double inset = box.width() * 0.22;
    painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
}

} // namespace

MiniMultiGridView::MiniMultiGridView(const QStringList &labels, const QList<bool> &multipleSelectionPerRow, const QStringList &rowIds,
                                     QWidget *parent)
    : QWidget(parent), m_labels(labels), m_multiple(multipleSelectionPerRow), m_rowIds(rowIds)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starting from an empty answer fills m_filled with all-false lines, one per row, before any
    // real answer arrives.
    setAnswers(Json::object());
}

void MiniMultiGridView::setAnswers(const Json &gridAnswer)
{
    m_filled.clear();
    for (const QString &rowId : std::as_const(m_rowIds)) {
        // A label counts as chosen when its JSON string equals any element of that row's answer.
        const Json chosen = vld::grid::rowAnswer(gridAnswer, rowId);
        QList<bool> line;
        for (const QString &label : std::as_const(m_labels))
            line.append(std::find(chosen.begin(), chosen.end(), vld::json::from(label)) != chosen.end());
        m_filled.append(line);
    }
    update();
}

bool MiniMultiGridView::isFilled(int column, int line) const
{
    // value() gives false for an index past either list, so such a box is drawn empty.
    return m_filled.value(column).value(line);
}

QSize MiniMultiGridView::sizeHint() const
{
    // The extra column and line hold the numbers and the names. Three rows and five labels ask for
    // 144 px by six line heights, or 192 px at the 32 px minimum.
    return {int(m_rowIds.size() + 1) * kPitch, int(m_labels.size() + 1) * lineHeight()};
}

QSize MiniMultiGridView::minimumSizeHint() const
{
    return {int(m_rowIds.size() + 1) * kMinimumPitch, sizeHint().height()};
}

// For example, 100 px wide with 3 rows gives 100 / 4 = 25 px per column. Below 72 px the pitch
// stays at 18, and cell() starts at the left edge.
int MiniMultiGridView::pitch() const
{
    // Many rows share the width that is there rather than running off the row.
    return qMax(kMinimumPitch, qMin(kPitch, width() / int(m_rowIds.size() + 1)));
}

QFont MiniMultiGridView::numberFont() const
{
    return vld::ui::sizedFont(font(), kNumberPoints, QFont::Light);
}

QFont MiniMultiGridView::headFont() const
{
    return vld::ui::sizedFont(font(), kHeadPoints, QFont::Medium);
}

int MiniMultiGridView::numberCircle() const
{
    // A large desktop font or a long list of labels makes the circles larger.
    const QFontMetrics metrics(numberFont());
    // With 12 labels, for instance, the circle must be wide enough for "12" plus 4 px.
    return std::max({kNumberCircle, metrics.height(), metrics.horizontalAdvance(QString::number(m_labels.size())) + 4});
}

int MiniMultiGridView::lineHeight() const
{
    return std::max({kLineHeight, numberCircle() + 8, QFontMetrics(headFont()).height() + 4});
}

QRectF MiniMultiGridView::cell(int column, int line) const
{
    const int columnWidth = pitch();
    // Centres the table when it is narrower than the widget. At width 200, pitch 36 and 3 rows,
    // left = (200 − 144) / 2 = 28.
    const int left = qMax(0, (width() - columnWidth * int(m_rowIds.size() + 1)) / 2);
    return QRectF(left + column * columnWidth, line * lineHeight(), columnWidth, lineHeight());
}

QRectF MiniMultiGridView::numberCircleOf(int line) const
{
    QRectF circle(0, 0, numberCircle(), numberCircle());
    circle.moveCenter(cell(0, line + 1).center());
    return circle;
}

QList<vld::ui::PaintedText> MiniMultiGridView::paintedTexts() const
{
    QList<vld::ui::PaintedText> texts;
    // The numbers come first and the row names after; paintEvent reads them back by that order.
    for (int line = 0; line < m_labels.size(); ++line)
        texts.append({QString::number(line + 1), numberFont(), numberCircleOf(line)});
    for (int column = 0; column < m_rowIds.size(); ++column)
        texts.append({vld::grid::rowName(column), headFont(), cell(column + 1, 0)});
    return texts;
}

void MiniMultiGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted: circles, texts and boxes alike.
    painter.setOpacity(kOpacity);
    const QList<vld::ui::PaintedText> texts = paintedTexts();
    for (int line = 0; line < m_labels.size(); ++line) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::primaryColor());
        painter.drawEllipse(numberCircleOf(line));
        painter.setPen(Qt::white);
        vld::ui::drawText(painter, texts.at(line));
    }

    const int columnWidth = pitch();
    for (int column = 0; column < m_rowIds.size(); ++column) {
        painter.setPen(VLDSurveyColor::baseTextColor());
        vld::ui::drawText(painter, texts.at(m_labels.size() + column));
        const bool multiple = m_multiple.value(column);
        // In narrow columns the boxes shrink to leave 2 px on each side, so at the 18 px pitch a
        // box is 14 px.
        const int side = qMin(multiple ? kCheckBoxSide : kCircleSide, columnWidth - 4);
        for (int line = 0; line < m_labels.size(); ++line) {
            QRectF box(0, 0, side, side);
            box.moveCenter(cell(column + 1, line + 1).center());
            if (multiple)
                drawCheckBox(painter, box, isFilled(column, line));
            else
                drawCircle(painter, box, isFilled(column, line));
        }
    }
}

void MiniMultiGridView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the widget counts, so dragging off it before letting go
    // emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}
