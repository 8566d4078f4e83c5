/*
 * Draws and wires up smiley rating questions. VLDSmileyFaceButton paints its face with QPainter
 * from the code point held in its text, so the drawing does not depend on an emoji font.
 * VLDSurveySmileyView lays three or five such buttons in a centred row. On a click it highlights
 * that button and emits its face and its index plus the offset. SmileyTableViewCell builds the
 * view once, turns a stored answer back into a highlight by subtracting the same offset, and
 * stores a selection as a one-element array before reporting it.
 */
#include "SmileyTableViewCell.h"

#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// A scale of exactly three gets three larger faces; any other scale gets five smaller ones.
constexpr int kFewFaces = 3;
constexpr int kFewFacesSide = 74;
constexpr int kFewFacesSpacing = 16;
constexpr int kFacesSide = 52;
constexpr int kFacesSpacing = 8;

// The buttons carry these code points as their text, and drawFace picks its drawing by comparing
// against them.
constexpr char32_t kPouting = 0x1F621;
constexpr char32_t kFrowning = 0x1F641;
constexpr char32_t kNeutral = 0x1F610;
constexpr char32_t kSmiling = 0x1F642;
constexpr char32_t kHeartEyes = 0x1F60D;
constexpr double kFaceShare = 0.72; ///< of the button's side

QString face(char32_t codePoint)
{
    // Builds a one-character string from a single UTF-32 code point, which takes a surrogate pair
    // in UTF-16.
    return QString::fromUcs4(&codePoint, 1);
}

QPainterPath heart(const QPointF &centre, double size)
{
    // Two mirror-image cubic curves join the bottom tip, half a size below the centre, to a notch
    // 0.175 of a size above it; their controls reach a full size left, right and up, forming the
    // lobes.
    QPainterPath path;
    const double half = size / 2;
    path.moveTo(centre.x(), centre.y() + half);
    path.cubicTo(centre.x() - size, centre.y() - half * 0.2, centre.x() - half * 0.6, centre.y() - size, centre.x(), centre.y() - half * 0.35);
    path.cubicTo(centre.x() + half * 0.6, centre.y() - size, centre.x() + size, centre.y() - half * 0.2, centre.x(), centre.y() + half);
    return path;
}

/** A mouth from (left, y) to (right, y) bending by `bend` (down for a smile, up for a frown). */
QPainterPath mouth(const QRectF &faceArea, double bend)
{
    const double r = faceArea.width() / 2;
    const QPointF c = faceArea.center();
    QPainterPath path;
    // The corners sit 0.42 of the radius to either side of the centre and 0.38 below it. The
    // control point moves down by bend times the radius, e.g. r 10 and bend 0.24 put it 2.4 below
    // the corners.
    path.moveTo(c.x() - r * 0.42, c.y() + r * 0.38);
    path.quadTo(c.x(), c.y() + r * 0.38 + bend * r, c.x() + r * 0.42, c.y() + r * 0.38);
    return path;
}

void drawFace(QPainter &painter, const QRectF &area, char32_t kind)
{
    // The face fills area as a circle; only the pouting face gets the red skin, and all others get
    // yellow.
    const double r = area.width() / 2;
    const QPointF c = area.center();
    const QColor ink(0x5A, 0x3E, 0x1B);
    QColor skin(0xFF, 0xC8, 0x3D);
    if (kind == kPouting)
        skin = QColor(0xF2, 0x6B, 0x4F);
    painter.setPen(QPen(skin.darker(125), 1.2));
    painter.setBrush(skin);
    painter.drawEllipse(area);

    // Eyes sit 0.36 of the radius to each side and 0.18 above the centre; the heart-eyes face gets
    // hearts in place of the dots.
    const QPointF leftEye(c.x() - r * 0.36, c.y() - r * 0.18);
    const QPointF rightEye(c.x() + r * 0.36, c.y() - r * 0.18);
    painter.setPen(Qt::NoPen);
    if (kind == kHeartEyes) {
        painter.setBrush(QColor(0xE8, 0x30, 0x4A));
        painter.drawPath(heart(leftEye, r * 0.34));
        painter.drawPath(heart(rightEye, r * 0.34));
    } else {
        painter.setBrush(ink);
        painter.drawEllipse(leftEye, r * 0.09, r * 0.13);
        painter.drawEllipse(rightEye, r * 0.09, r * 0.13);
    }
    // The stroke scales with the face but never drops below 1.5 pixels.
    QPen line(ink, qMax(1.5, r * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(line);
    // Pouting adds a slanted brow over each eye, lower at the inner end.
    if (kind == kPouting) {
        painter.drawLine(QPointF(leftEye.x() - r * 0.2, leftEye.y() - r * 0.3), QPointF(leftEye.x() + r * 0.14, leftEye.y() - r * 0.16));
        painter.drawLine(QPointF(rightEye.x() + r * 0.2, rightEye.y() - r * 0.3), QPointF(rightEye.x() - r * 0.14, rightEye.y() - r * 0.16));
    }
    switch (kind) {
    case kPouting: painter.drawPath(mouth(area, -0.3)); break;
    case kFrowning: painter.drawPath(mouth(area, -0.2)); break;
    case kNeutral: painter.drawPath(mouth(area, 0)); break;
    case kSmiling: painter.drawPath(mouth(area, 0.24)); break;
    // Any other code point, the heart-eyes face included, gets the deepest curve closed into a
    // filled open mouth.
    default: {
        QPainterPath open = mouth(area, 0.5);
        open.closeSubpath();
        painter.setBrush(ink);
        painter.drawPath(open);
    }
    }
}

} // namespace

VLDSmileyFaceButton::VLDSmileyFaceButton(const QString &emoji, int side, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(emoji);
    m_side = side;
    // The width may shrink to kMinimumSide when side is larger, while the height stays fixed at
    // side; with the preferred horizontal policy, the row can squeeze only the width.
    setMinimumSize(qMin(side, kMinimumSide), side);
    setMaximumSize(side, side);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void VLDSmileyFaceButton::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void VLDSmileyFaceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A round face in the middle, as large as the narrower side allows.
    const qreal side = qMin(width(), height());
    QRectF area(0, 0, side, side);
    area.moveCenter(QRectF(rect()).center());
    // The highlight fills the whole circle behind the face in the primary colour.
    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::primaryColor());
        painter.drawEllipse(area);
    }
    // The face takes 72% of the circle, e.g. a 52-pixel button draws a face about 37.4 pixels
    // across.
    QRectF faceArea(0, 0, area.width() * kFaceShare, area.height() * kFaceShare);
    faceArea.moveCenter(area.center());
    const QList<uint> codePoints = text().toUcs4();
    // An empty text falls back to the neutral face; otherwise the first code point picks the
    // drawing.
    drawFace(painter, faceArea, codePoints.isEmpty() ? kNeutral : char32_t(codePoints.first()));
    if (hasFocus())
        vld::ui::drawFocusRing(painter, area, area.width() / 2);
}

void VLDSmileyFaceButton::keyPressEvent(QKeyEvent *event)
{
    // Return chooses as Space does, like the other choices of a question.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    // Keys the arrow helper does not take go to QAbstractButton, which handles Space.
    if (!vld::ui::moveFocusWithArrows(this, event))
        QAbstractButton::keyPressEvent(event);
}

QStringList VLDSurveySmileyView::facesForScale(int scale)
{
    // Only a scale of exactly 3 drops the pouting and heart-eyes ends.
    if (scale == kFewFaces)
        return {face(kFrowning), face(kNeutral), face(kSmiling)};
    return {face(kPouting), face(kFrowning), face(kNeutral), face(kSmiling), face(kHeartEyes)};
}

VLDSurveySmileyView::VLDSurveySmileyView(int scale, int offset, QWidget *parent)
    : QWidget(parent)
{
    const QStringList emoji = facesForScale(scale);
    const bool few = emoji.size() == kFewFaces;
    const int side = few ? kFewFacesSide : kFacesSide;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(few ? kFewFacesSpacing : kFacesSpacing);
    // Stretches at both ends centre the buttons in the row.
    row->addStretch(1);
    for (int index = 0; index < emoji.size(); ++index) {
        auto *button = new VLDSmileyFaceButton(emoji.at(index), side);
        vld::ui::setTag(button, index);
        // The localized rating text is filled with the face's position and the face count, e.g. 2
        // and 5.
        button->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_rating")).arg(index + 1).arg(emoji.size()));
        // The emitted value is index plus offset, e.g. the middle of five faces gives 3 on a
        // one-based scale and 2 on a zero scale.
        connect(button, &QAbstractButton::clicked, this, [this, index, offset, text = emoji.at(index)] {
            highlight(index);
            emit didSelectEmoji(text, index + offset);
        });
        row->addWidget(button);
        faces.append(button);
    }
    row->addStretch(1);
}

void VLDSurveySmileyView::highlight(int index)
{
    // Any index outside the buttons, -1 included, clears every highlight but is still stored.
    m_highlighted = index;
    for (int position = 0; position < faces.size(); ++position)
        faces.at(position)->setHighlighted(position == index);
}

void SmileyTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // A zero scale numbers the faces from 0 and any other from 1; the same offset is used when
    // building the view and when reading an answer back.
    const int offset = data->rangeRule.isZeroScale ? 0 : 1;
    // The view is built once, with the first data's scale and offset, and currentAnswers is reset
    // only then.
    if (!smileys) {
        currentAnswers = Json::array();
        smileys = new VLDSurveySmileyView(data->rangeRule.scale, offset);
        connect(smileys, &VLDSurveySmileyView::didSelectEmoji, this, &SmileyTableViewCell::didSelectEmoji);
        controlsArea(0)->addArrangedSubview(smileys);
    }
    if (hasStoredAnswer()) {
        currentAnswers = data->answer;
        // A stored value maps back to an index by subtracting the offset, e.g. 4 on a one-based
        // scale highlights the fourth face.
        smileys->highlight(int(vld::json::toInteger(data->answer.front())) - offset);
    }
}

void SmileyTableViewCell::didSelectEmoji(const QString &, int value)
{
    // The face text is ignored; the answer is the single value, replacing any earlier choice.
    currentAnswers = Json::array({value});
    reportAnswer(currentAnswers);
}
