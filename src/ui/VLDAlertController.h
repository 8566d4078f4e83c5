#pragma once

#include "VLDKeyboard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QAbstractButton;

/**
 * An alert (a centred card) or an action sheet (choices at the bottom) over the key window,
 * with optional text fields. Any button closes it first and then runs its handler with the
 * fields' texts. Build it, then present() it; it deletes itself when it closes.
 */
class VLDAlertController : public QWidget
{
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };
    enum class ActionStyle { Default, Cancel, Destructive };
    using KeyboardType = VLDKeyboardType;

    struct TextField
    {
        QString placeholder = {};
        KeyboardType keyboardType = KeyboardType::Default;
        QString text = {};
    };
    using Handler = std::function<void(const QStringList &fieldTexts)>;

    explicit VLDAlertController(const QString &title, const QString &message = {}, Style style = Style::Alert);

    void addTextField(const TextField &field);
    void addAction(const QString &title, ActionStyle style, Handler handler = {});

    QList<QLineEdit *> textFields() const { return m_fields; }
    QList<QAbstractButton *> actionButtons() const;
    /** The button of the action titled `title`; none when there is no such action. */
    QAbstractButton *actionButton(const QString &title) const;
    Style style() const { return m_style; }

    /** Shows it over the key window; without a window it is deleted and no handler runs. */
    void present();
    /** Closes it without running a handler. */
    void dismiss();
    /** Closes every alert and action sheet that is up, without running handlers. */
    static void dismissAllAlertController();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Action
    {
        QString title;
        ActionStyle style;
        Handler handler;
    };
    class Panel;

    void build();
    /** The title and message block at the top of a panel; returns its layout for more rows. */
    QVBoxLayout *addHeader(QVBoxLayout *panelLayout, int verticalMargin, int titlePoints, const QColor &color);
    QWidget *buildAlertPanel();
    void buildSheetPanels();
    /** `lineTop` draws the separator above the button; the first button of a panel has none. */
    QAbstractButton *makeButton(int actionIndex, bool sheet, bool lineTop);
    void trigger(int actionIndex);
    void layoutPanels();
    int cancelActionIndex() const;
    int preferredActionIndex() const;

    QString m_title;
    QString m_message;
    Style m_style;
    QList<TextField> m_fieldSpecs;
    QList<QLineEdit *> m_fields;
    QList<Action> m_actions;
    QList<QAbstractButton *> m_buttons;
    Panel *m_mainPanel = nullptr;
    Panel *m_cancelPanel = nullptr;
    bool m_closing = false;
};
