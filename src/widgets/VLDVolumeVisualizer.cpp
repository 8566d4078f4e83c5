/*
 * Draws kBars rounded bars, each centred vertically, whose heights come from the two levels
 * setLevels clamps to 0..1. Each setLevels call schedules a repaint, and paintEvent spreads the
 * levels across the bars as a bell curve.
 */
#include "VLDVolumeVisualizer.h"

#include "ui/VLDSurveyColor.h"

#include <QPainter>

#include <cmath>

VLDVolumeVisualizer::VLDVolumeVisualizer(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(80);
}

void VLDVolumeVisualizer::setLevels(double level, double outerLevel)
{
    m_level = qBound(0.0, level, 1.0);
    m_outerLevel = qBound(0.0, outerLevel, 1.0);
    update();
}

void VLDVolumeVisualizer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VLDSurveyColor::primaryColor());
    const double slot = double(width()) / kBars;
    const double barWidth = slot * 0.55;
    // With 21 bars, middle is 10. Bar 10 has distance 0 and shape 1, so it shows m_level alone.
    // Bar 0 has distance 1 and shape e^-3 ≈ 0.05, so its height is about 0.05 × m_level + 0.475 ×
    // m_outerLevel.
    const double middle = (kBars - 1) / 2.0;
    for (int bar = 0; bar < kBars; ++bar) {
        // A bell over the bars: the middle follows the level, the sides the second one.
        const double distance = std::abs(bar - middle) / middle;
        const double shape = std::exp(-3.0 * distance * distance);
        const double level = m_level * shape + m_outerLevel * (1 - shape) * 0.5;
        // Never shorter than the bar's width, so a silent bar is drawn as a circle, its corner
        // radius being half that width.
        const double barHeight = qMax(barWidth, level * height());
        const QRectF rect(bar * slot + (slot - barWidth) / 2, (height() - barHeight) / 2, barWidth, barHeight);
        painter.drawRoundedRect(rect, barWidth / 2, barWidth / 2);
    }
}
