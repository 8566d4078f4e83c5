#pragma once

#include "SurveyBaseTableViewCell.h"
#include "ui/VLDPaintedText.h"

#include <QStringList>

class QSlider;
class VLDStackView;

/**
 * An opinion scale: the point numbers (unless hidden), a dot per point, a slider from the first
 * dot to the last, and the scale's labels. The slider snaps to whole points. It starts, grey and
 * unanswered, where it was placed; every later move to a new point turns it blue and emits
 * sliderValueChanged().
 */
class VLDRangeSliderView : public QWidget, public vld::ui::PaintedTexts
{
    Q_OBJECT
public:
    /** Slider positions per point: the slider moves smoothly and settles on the nearest point. */
    static constexpr int kStepsPerPoint = 100;

    /** `initialValue` of 1 or more places the slider there; anything else places it in the middle. */
    VLDRangeSliderView(const QStringList &labels, int scale, bool isZeroScale, bool hideScale, int initialValue,
                       QWidget *parent = nullptr);

    /** Shows a stored answer: the slider at `value`, its dot and number blue; nothing is reported. */
    void setSliderValue(int value);
    /** The point whose dot and number are blue, or -1. */
    int highlightedValue() const { return m_highlighted; }
    bool isAnswered() const { return m_blue; }
    /** The numbers of the scale, one over each dot. */
    QList<vld::ui::PaintedText> paintedTexts() const override;

    QStringList labels;
    int scale;
    QSlider *slider;
    bool isZeroScale;
    bool hideScale;
    int minValue;
    int maxValue;
    qint32 selectedRangeAnswer = -1;
    bool firstSetup = true;

signals:
    void sliderValueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void valueChanged(int position);
    void tint(bool blue);
    double pointCentre(int index) const;
    QFont numberFont() const;
    int numberRowHeight() const;
    int topHeight() const;

    VLDStackView *m_labelRow;
    int m_highlighted = -1;
    bool m_blue = false;
};

/** A "range" question: an opinion scale; the answer is the point where the slider settles. */
class OpinionScaleTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void sliderValueChanged(int value);

    VLDRangeSliderView *scaleView = nullptr;
    bool isZeroScale = false;
};
