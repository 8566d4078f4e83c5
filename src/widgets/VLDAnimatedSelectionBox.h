#pragma once

#include <QWidget>

class QPainter;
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
    /**
     * Makes the box a choice of its own for the keyboard and screen readers, named `name`:
     * it takes Tab focus and shows it, Space or Return choose it, Left and Right move to the
     * neighbouring choice.
     */
    void makeKeyboardChoice(const QString &name);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintMark(QPainter &painter);

    Style m_style;
    double m_deselectedOpacity;
    bool m_selected = false;
    double m_progress = 0; ///< 0 deselected … 1 selected
    QVariantAnimation *m_animation;
};
