#pragma once

#include <QColor>
#include <QTextEdit>

class VLDAccessoryToolbar;

/**
 * A multi-line editable text with 8 points of inner margin above and below the text and 6 at the
 * sides (so that a border drawn around it does not touch the letters), and a Done bar while it
 * is edited. Done ends editing and sends didPressDone().
 */
class VLDTextViewForInput : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int kVerticalInset = 8;
    static constexpr int kHorizontalInset = 6;

    explicit VLDTextViewForInput(QWidget *parent = nullptr);

    /** `text` in a system font of `points` and `weight`, left aligned, lines (factor − 1) × points apart. */
    void setText(const QString &text, int points, int weight, const QColor &color, double lineSpaceFactor);
    /** The text's height with the inner margins, for a view that grows with its text. */
    int contentHeight() const;
    bool isEditing() const { return m_editing; }
    /** Ends editing (didEndEditing) and gives up the focus. */
    void endEditing();

    VLDAccessoryToolbar *toolbar;

signals:
    void didBeginEditing();
    void didEndEditing();
    void didPressDone();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLineSpacing();

    double m_lineSpacing = 0;
    bool m_editing = false;
};
