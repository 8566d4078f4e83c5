#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class VLDAnimatedSelectionBox;

/**
 * The typed "other" answer of a choice question: a one-line field with a selection mark at its
 * left, on a rounded card like the choices'. Editing begins when the field takes focus (unless
 * shouldBeginEditing refuses) and ends when it loses focus or Return is pressed.
 */
class VLDTextField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kTag = 9999;

    VLDTextField(bool allowMultipleSelection, const QString &placeholder, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isEditing() const { return m_editing; }
    /** Gives the field the focus and starts editing. */
    void beginEditing();
    /** Ends editing (didEndEditing) and gives up the focus. */
    void endEditing();
    /** Draws the card selected (blue border of 2) or not (grey border of 1). */
    void setSelectedState(bool selected, bool animate);
    bool isSelectedState() const { return m_selected; }

    /** Asked before editing begins; editing begins only when it is empty or returns true. */
    std::function<bool()> shouldBeginEditing;

    QLineEdit *lineEdit;
    VLDAnimatedSelectionBox *box;

signals:
    void didBeginEditing();
    void didEndEditing();
    void boxTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void startEditing();

    bool m_editing = false;
    bool m_selected = false;
};
