#pragma once

#include <QWidget>

/** Level bars for the voice being recorded: the louder, the taller the middle bars. */
class VLDVolumeVisualizer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBars = 21;

    explicit VLDVolumeVisualizer(QWidget *parent = nullptr);
    /** Two smoothed levels from 0 to about 1; the second one shapes the outer bars. */
    void setLevels(double level, double outerLevel);
    QSize sizeHint() const override { return {300, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = 0;
    double m_outerLevel = 0;
};
