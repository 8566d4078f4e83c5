/*
 * Draws and wires up star rating questions. VLDStarButton paints a five-pointed star, gold when
 * filled and outlined in gray when not. VLDStarView puts scale stars in a centred row and emits
 * the 0-based index of a clicked star without filling anything itself. StarTableViewCell builds
 * the view once, fills the stars up to the clicked index, and stores index plus offset as a
 * one-element answer. A stored answer is turned back into a fill by subtracting the same offset.
 */
#include "StarTableViewCell.h"

#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
constexpr int kStarHeight = 50;
constexpr double kStarOuterRadius = 19;
constexpr double kStarInnerRatio = 0.45;

QPainterPath starPath(const QPointF &centre)
{
    QPainterPath path;
    // Ten corners alternate between the outer radius and 0.45 of it, starting straight up and
    // stepping 36 degrees, e.g. corner 1 lies at -54 degrees, 8.55 from the centre.
    for (int corner = 0; corner < 10; ++corner) {
        const double radius = corner % 2 == 0 ? kStarOuterRadius : kStarOuterRadius * kStarInnerRatio;
        const double angle = -M_PI / 2 + corner * M_PI / 5;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (corner == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}
} // namespace

VLDStarButton::VLDStarButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The width comes from VLDStarView::kStarWidth, so the buttons and the view's stated star
    // width agree.
    setFixedSize(VLDStarView::kStarWidth, kStarHeight);
}

void VLDStarButton::setFilled(bool filled)
{
    m_filled = filled;
    update();
}

QSize VLDStarButton::sizeHint() const
{
    return {VLDStarView::kStarWidth, kStarHeight};
}

void VLDStarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The star is centred 2 pixels below the button's centre.
    const QPainterPath star = starPath(QRectF(rect()).center() + QPointF(0, 2));
    const QColor gold = VLDSurveyColor::baseYellowColor();
    if (m_filled) {
        painter.setPen(QPen(gold.darker(110), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(gold);
    } else {
        painter.setPen(QPen(VLDSurveyColor::base2GrayColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(star);
    // The focus ring goes around the whole button with corner radius 8.
    if (hasFocus())
        vld::ui::drawFocusRing(painter, rect(), 8);
}

void VLDStarButton::keyPressEvent(QKeyEvent *event)
{
    // Return chooses as Space does, like the other choices of a question.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    if (!vld::ui::moveFocusWithArrows(this, event))
        QAbstractButton::keyPressEvent(event);
}

VLDStarView::VLDStarView(int scale, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // A zero or negative scale builds no stars.
    for (int index = 0; index < scale; ++index) {
        auto *star = new VLDStarButton;
        vld::ui::setTag(star, index);
        star->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_star_rating")).arg(index + 1).arg(scale));
        // The view only reports the index; the cell does the filling.
        connect(star, &QAbstractButton::clicked, this, [this, index] { emit didSelectStarAtIndex(index); });
        row->addWidget(star);
        stars.append(star);
    }
    row->addStretch(1);
}

void VLDStarView::fillUpTo(int index)
{
    // Every star at or before index is filled, e.g. index 2 fills three; -1 or less empties all.
    for (int position = 0; position < stars.size(); ++position)
        stars.at(position)->setFilled(position <= index);
}

int VLDStarView::filledCount() const
{
    return int(std::count_if(stars.cbegin(), stars.cend(), [](const VLDStarButton *star) { return star->isFilled(); }));
}

void StarTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // The view is built once, with the first data's scale, and currentAnswers is reset only then.
    if (!starView) {
        currentAnswers = Json::array();
        starView = new VLDStarView(data->rangeRule.scale);
        connect(starView, &VLDStarView::didSelectStarAtIndex, this, &StarTableViewCell::didSelectStarAtIndex);
        controlsArea(0)->addArrangedSubview(starView);
    }
    if (hasStoredAnswer()) {
        currentAnswers = data->answer;
        const int offset = data->rangeRule.isZeroScale ? 0 : 1;
        // A stored 4 on a one-based scale gives index 3, which fills four stars.
        starView->fillUpTo(int(vld::json::toInteger(data->answer.front())) - offset);
    }
}

void StarTableViewCell::didSelectStarAtIndex(int index)
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // Filling happens before reporting, so the stars show the choice even if reportAnswer leads to
    // a refresh.
    starView->fillUpTo(index);
    const int offset = data->rangeRule.isZeroScale ? 0 : 1;
    // Star index 0 stores 1 on a one-based scale and 0 on a zero scale; the answer replaces any
    // earlier choice.
    currentAnswers = Json::array({index + offset});
    reportAnswer(currentAnswers);
}
