#pragma once

#include <QWidget>

class QVariantAnimation;

/**
 * The selection mark of a choice: a check box that draws its check mark when selected, or a
 * radio circle that fills. Deselected it shows a faint outline. Clicking it emits tapped().
 */
class VLDAnimatedSelectionBox : public QWidget
{
    Q_OBJECT
public:
    enum class Style { CheckMark, Circle };

    VLDAnimatedSelectionBox(Style style, int side, double deselectedOpacity, QWidget *parent = nullptr);

    void setSelected(bool selected, bool animate);
    bool isSelected() const { return m_selected; }
    Style style() const { return m_style; }
    void setStyle(Style style);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Style m_style;
    double m_deselectedOpacity;
    bool m_selected = false;
    double m_progress = 0; ///< 0 deselected … 1 selected
    QVariantAnimation *m_animation;
};
