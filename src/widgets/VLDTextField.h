#pragma once

#include "ui/VLDKeyboard.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;
class VLDAccessoryToolbar;
class VLDAnimatedSelectionBox;

/**
 * A one-line text field. Editing begins when the field takes focus (unless shouldBeginEditing
 * refuses) and ends when it loses focus or Done is pressed.
 *
 * Made with a selection box it is the typed "other" answer of a choice question: the mark at its
 * left on a rounded card like the choices'. Made plain it draws only what it is given: a bottom
 * line, a border, a keyboard bar.
 */
class VLDTextField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kTag = 9999;
    static constexpr int kTextPoints = 17;

    /** What Return does: end editing (Done) or ask for the next field (Next). */
    enum class ReturnKey { Done, Next };

    /** The "other" answer card with a circle (single choice) or a check box. */
    VLDTextField(bool allowMultipleSelection, const QString &placeholder, QWidget *parent = nullptr);
    /** A plain field in the 17-point text. */
    explicit VLDTextField(const QString &placeholder, QWidget *parent = nullptr);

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

    /** A 1-point line in `color`, `distance` below the text. */
    void setBottomLine(const QColor &color, int distance);
    void setBorder(const QColor &color, int width, int cornerRadius);
    void setKeyboardType(VLDKeyboardType type);
    void setReturnKey(ReturnKey key) { m_returnKey = key; }
    ReturnKey returnKey() const { return m_returnKey; }

    // The bar shown while editing (made on first use).
    void addDoneAccessoryView();
    /** A titled button, before Done or in its place; it sends didPressCustomButton(). */
    void addCustomToolBarButton(const QString &title, bool replaceDoneButton);
    VLDAccessoryToolbar *toolbar() const { return m_toolbar; }

    /** Asked before editing begins; editing begins only when it is empty or returns true. */
    std::function<bool()> shouldBeginEditing;

    QLineEdit *lineEdit;
    /** The selection mark of the "other" card; nullptr on a plain field. */
    VLDAnimatedSelectionBox *box = nullptr;

signals:
    void didBeginEditing();
    void didEndEditing();
    void boxTapped();
    /** Done (the bar's button or a Done return key); editing has ended already. */
    void didPressDone();
    /** Return on a field whose return key is Next. */
    void didPressNext();
    void didPressCustomButton();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setUpLineEdit(const QString &placeholder, int points, int weight);
    void startEditing();
    void pressDone();
    VLDAccessoryToolbar *ensureToolbar();

    bool m_card = false;
    bool m_editing = false;
    bool m_selected = false;
    ReturnKey m_returnKey = ReturnKey::Done;
    QColor m_bottomLineColor;
    int m_bottomLineDistance = 0;
    QColor m_borderColor;
    int m_borderWidth = 0;
    int m_cornerRadius = 0;
    VLDAccessoryToolbar *m_toolbar = nullptr;
};
