/*
 * Draws an opinion scale as one widget and lets the cell turn it into an answer.
 * VLDRangeSliderView paints the point numbers and one dot per point itself. It places a QSlider
 * over the dots by hand in resizeEvent and lays the labels out below a spacer as tall as that
 * painted area. The slider counts kStepsPerPoint fine steps per point: valueChanged rounds each
 * position to the nearest point, snaps the slider onto it with its signals blocked, and emits
 * sliderValueChanged for a new point once the constructor's own first call has cleared firstSetup.
 * OpinionScaleTableViewCell builds the view once, shows a stored answer through setSliderValue and
 * reports each emitted point as a one-element array.
 */
#include "OpinionScaleTableViewCell.h"

#include "VLDPaletteColour.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPaintedText.h"
#include "ui/VLDStackView.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"

#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
constexpr int kNumberRowHeight = 30;
constexpr int kNumberPoints = 20;
/** The least room between two numbers of the scale, in pixels. */
constexpr int kNumberGap = 4;
constexpr double kNumberOpacity = 0.7;
constexpr int kDotSide = 6;
constexpr int kDotRowHeight = 14;
constexpr int kSliderHeight = 36;
constexpr int kHandleSide = 28; ///< with its border
constexpr int kLabelPoints = 16;
constexpr int kLabelPointsForLongScales = 14;
constexpr int kLongScale = 11;
} // namespace

VLDRangeSliderView::VLDRangeSliderView(const QStringList &labelTexts, int points, bool startsAtZero, bool withoutNumbers,
                                       int initialValue, QWidget *parent)
    : QWidget(parent),
      labels(labelTexts),
      scale(qMax(1, points)),
      slider(new QSlider(Qt::Horizontal, this)),
      isZeroScale(startsAtZero),
      hideScale(withoutNumbers),
      minValue(startsAtZero ? 0 : 1),
      maxValue(startsAtZero ? points - 1 : points),
      m_labelRow(new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Horizontal, 4,
                                  VLDStackView::Distribution::FillEqually))
{
    // Scales of kLongScale (11) points or more get 14-point labels instead of 16.
    const int labelPoints = this->scale < kLongScale ? kLabelPoints : kLabelPointsForLongScales;
    int column = 0;
    // Empty labels are skipped and use up no column: the first shown label aligns left, the second
    // centres, and the third and any later ones align right.
    for (const QString &text : labels) {
        if (text.isEmpty())
            continue;
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        label->setAlignment((column == 0 ? Qt::AlignLeft : column == 1 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignTop);
        vld::ui::setPointSize(label, labelPoints);
        vld::widgets::setColour(label, QPalette::WindowText, VLDSurveyColor::base2TextColor());
        m_labelRow->addArrangedSubview(label);
        ++column;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The slider is not in the layout; this spacer keeps the labels below the painted number and
    // dot rows and below the slider that resizeEvent places there.
    layout->addSpacing(topHeight() + kSliderHeight + 4);
    layout->addWidget(m_labelRow);

    // Points map to slider positions times kStepsPerPoint: a 1–5 scale gives 100..500 and a
    // zero-based 11-point scale gives 0..1000. qMax keeps the top from falling below the bottom,
    // e.g. points 0 gives maxValue 0 and a range of 100..100.
    slider->setRange(minValue * kStepsPerPoint, qMax(minValue, maxValue) * kStepsPerPoint);
    // The arrows, Page keys, the wheel and a click on the track move a whole point.
    slider->setSingleStep(kStepsPerPoint);
    slider->setPageStep(kStepsPerPoint);
    slider->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_move_head_to_rate")));
    slider->setCursor(Qt::PointingHandCursor);
    tint(false);
    connect(slider, &QSlider::valueChanged, this, &VLDRangeSliderView::valueChanged);

    // Example: a 1–5 scale with initialValue -1 starts at 3, and a zero-based 10-point scale (0–9)
    // starts at 4.
    const int placed = initialValue >= 1 ? initialValue : (minValue + maxValue) / 2;
    {
        // Blocked so the placement does not reach valueChanged through the signal. The direct call
        // below runs it once with firstSetup still true, which leaves the slider grey and
        // unhighlighted, reports nothing, and clears firstSetup.
        const QSignalBlocker quiet(slider);
        slider->setValue(placed * kStepsPerPoint);
    }
    valueChanged(slider->value());
}

int VLDRangeSliderView::topHeight() const
{
    return (hideScale ? 0 : numberRowHeight()) + kDotRowHeight;
}

double VLDRangeSliderView::pointCentre(int index) const
{
    // Each point owns an equal column and its dot sits in the column's middle: a 300-pixel-wide
    // view with 5 points has 60-pixel columns and centres at 30, 90 … 270.
    const double columnWidth = double(width()) / scale;
    return columnWidth * (index + 0.5);
}

void VLDRangeSliderView::valueChanged(int position)
{
    // qRound goes to the nearest point, halves upward: position 237 gives 2 and 250 gives 3. An
    // off-point position is snapped back to value × kStepsPerPoint with signals blocked, so this
    // method does not run again for the snap.
    const int value = qRound(double(position) / kStepsPerPoint);
    if (position != value * kStepsPerPoint) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value * kStepsPerPoint);
    }
    m_highlighted = firstSetup ? -1 : value;
    // Read out as the point on the scale, not the slider's fine steps.
    slider->setAccessibleDescription(firstSetup ? QString() : QString::number(value));
    update();
    // selectedRangeAnswer starts at -1 and is set only below, so the first point reported after
    // setup always differs from it; a position that rounds to the last reported point emits
    // nothing.
    if (value == selectedRangeAnswer)
        return;
    if (firstSetup) {
        tint(false);
        firstSetup = false;
        return;
    }
    tint(true);
    selectedRangeAnswer = value;
    emit sliderValueChanged(value);
}

void VLDRangeSliderView::setSliderValue(int value)
{
    // Clears firstSetup so the next move is handled as the respondent's. selectedRangeAnswer is
    // left unchanged, and nothing is emitted because the slider's signals are blocked.
    firstSetup = false;
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(value * kStepsPerPoint);
    }
    m_highlighted = value;
    slider->setAccessibleDescription(QString::number(value));
    tint(true);
    update();
}

void VLDRangeSliderView::tint(bool blue)
{
    // m_blue is what isAnswered() returns, so the colour doubles as the answered flag.
    m_blue = blue;
    vld::ui::style::makeSlider(slider, blue, kHandleSide);
}

void VLDRangeSliderView::resizeEvent(QResizeEvent *)
{
    // The slider spans from half a handle before the first dot's centre to half a handle past the
    // last. With centres 30 and 270 it sits at x 16 and is 240 + 28 = 268 wide, so a handle
    // centred at either end lies on a dot.
    const double first = pointCentre(0);
    const double last = pointCentre(scale - 1);
    slider->setGeometry(qRound(first - kHandleSide / 2.0), topHeight(), qRound(last - first) + kHandleSide, kSliderHeight);
}

QFont VLDRangeSliderView::numberFont() const
{
    return vld::ui::sizedFont(font(), kNumberPoints, QFont::DemiBold);
}

int VLDRangeSliderView::numberRowHeight() const
{
    // A large desktop font makes the row taller; the width only makes the numbers smaller.
    return qMax(kNumberRowHeight, QFontMetrics(numberFont()).height());
}

QList<vld::ui::PaintedText> VLDRangeSliderView::paintedTexts() const
{
    if (hideScale)
        return {};
    QFont numberFont = this->numberFont();
    // Each number has its dot's share of the width, less a gap to its neighbours: on a narrow row
    // or with a large desktop font the numbers get smaller.
    const double slot = qMax(1.0, (scale > 1 ? pointCentre(1) - pointCentre(0) : double(width())) - kNumberGap);
    // The widest number is taken to be the highest, scale - 1 + minValue (5 on a 1–5 scale, 10 on
    // a zero-based 11-point one). When it is wider than the slot, the pixel size shrinks by slot /
    // widest, e.g. 70 pixels into 56 gives 80%, never below 1.
    const int widest = QFontMetrics(numberFont).horizontalAdvance(QString::number(scale - 1 + minValue));
    if (widest > slot)
        numberFont.setPixelSize(qMax(1, int(numberFont.pixelSize() * slot / widest)));
    QList<vld::ui::PaintedText> numbers;
    // Each number gets a rectangle one slot wide, centred on its dot and as high as the number
    // row.
    for (int index = 0; index < scale; ++index)
        numbers.append({QString::number(index + minValue), numberFont, QRectF(pointCentre(index) - slot / 2, 0, slot, numberRowHeight())});
    return numbers;
}

void VLDRangeSliderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = VLDSurveyColor::primaryColor();
    const QList<vld::ui::PaintedText> numbers = paintedTexts();
    // Dots and numbers are matched to the highlight by point value, index + minValue, so a
    // highlighted value of -1 matches none.
    for (int index = 0; index < scale; ++index) {
        const bool highlighted = index + minValue == m_highlighted;
        const double centre = pointCentre(index);
        // numbers is empty when hideScale is set, so only the dots are drawn.
        if (index < numbers.size()) {
            painter.setOpacity(highlighted ? 1.0 : kNumberOpacity);
            painter.setPen(highlighted ? blue : VLDSurveyColor::baseTextColor());
            vld::ui::drawText(painter, numbers.at(index));
        }
        painter.setOpacity(1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted ? blue : VLDSurveyColor::base2GrayColor());
        // The dot row sits under the number row, or at the top when numbers are hidden, with the
        // 6-pixel dot centred in its 14 pixels (4 pixels down).
        const double dotTop = (hideScale ? 0 : numberRowHeight()) + (kDotRowHeight - kDotSide) / 2.0;
        painter.drawEllipse(QRectF(centre - kDotSide / 2.0, dotTop, kDotSide, kDotSide));
    }
}

void OpinionScaleTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // The view is built only on the first setCell; later calls only apply a stored answer.
    if (!scaleView) {
        currentAnswers = Json::array();
        isZeroScale = data->rangeRule.isZeroScale;
        QStringList labels;
        for (const Json &text : data->rangeRule.labels)
            labels.append(vld::json::toString(text));
        // -1 places the slider in the scale's middle, grey and unanswered.
        scaleView = new VLDRangeSliderView(labels, data->rangeRule.scale, isZeroScale, data->rangeRule.hideNumber, -1);
        connect(scaleView, &VLDRangeSliderView::sliderValueChanged, this, &OpinionScaleTableViewCell::sliderValueChanged);
        controlsArea(0)->addArrangedSubview(scaleView);
    }
    if (hasStoredAnswer()) {
        currentAnswers = data->answer;
        // A stored answer is read as its first element, an integer point, and is shown without
        // being reported again.
        scaleView->setSliderValue(int(vld::json::toInteger(data->answer.front())));
    }
}

void OpinionScaleTableViewCell::sliderValueChanged(int value)
{
    VLDCommonFeedbackManager::shared().selectionFeedback();
    // The answer is always a one-element array holding the point value.
    currentAnswers = Json::array({value});
    reportAnswer(currentAnswers);
}
