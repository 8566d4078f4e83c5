#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class VLDAnimatedSelectionBox;

/**
 * A choice box showing the chosen text (a grey "nothing chosen" placeholder until then) above a
 * card with a one-column list of the choices, 200 points high. Choosing a row shows it in the box, selects
 * the box and emits didSelectWheelValue().
 */
class VLDWheelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPickerHeight = 200;

    explicit VLDWheelView(const QStringList &choices, QWidget *parent = nullptr);

    /** Chooses the row showing `value` through the same path as a tap; a value not offered changes nothing. */
    void setValue(const QString &value);
    QString chosenText() const;

    QLabel *choiceBox;
    VLDAnimatedSelectionBox *box;
    QListWidget *picker;

signals:
    void didSelectWheelValue(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int row);
    /** Each row as tall as its wrapped text needs at the list's width. */
    void fitRowsToWidth();

    QWidget *m_choiceCard;
    bool m_chosen = false;
};
