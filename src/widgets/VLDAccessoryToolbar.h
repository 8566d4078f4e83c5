#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

/**
 * The bar of actions that goes with a text control while it is being edited: a Done button and
 * optionally one titled button, before Done or in its place. Without an on-screen keyboard it
 * stands at the bottom of the control's window, where the keyboard's bar would be. Its buttons
 * never take the focus, so pressing one leaves the control editing until the owner decides.
 */
class VLDAccessoryToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    /** A bar for `editor`, shown while `editor` has the focus. */
    explicit VLDAccessoryToolbar(QWidget *editor);

    /** A flexible space and a Done button. */
    void addDoneButton();
    /** A button titled `title`: in place of Done (space, custom) or before it (custom, space, Done). */
    void addCustomTextButton(const QString &title, bool replaceDoneButton);

    /** Shows the bar at the bottom of the editor's window, over everything else. */
    void showForEditor();

    QPushButton *doneButton = nullptr;
    QPushButton *customButton = nullptr;

signals:
    void donePressed();
    void customPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *makeButton(const QString &title, bool bold);
    void placeAtBottom();

    QPointer<QWidget> m_editor;
    QHBoxLayout *m_row;
};
