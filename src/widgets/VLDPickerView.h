#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

/**
 * Side-by-side columns of rows, one row chosen in each: the desktop's stand-in for a spinning
 * picker. Choosing a row by hand (click, arrow keys) emits didSelectRow(); placing one from code
 * with selectRow() does not.
 */
class VLDPickerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kVisibleRows = 7;
    /** Room between the card's edge and the rows. */
    static constexpr int kCardInset = 6;

    VLDPickerView(const QList<QStringList> &columns, int rowHeight, QWidget *parent = nullptr);

    void selectRow(int row, int component, bool animated);
    int selectedRowInComponent(int component) const;
    QString titleForRow(int row, int component) const;
    QListWidget *column(int component) const { return m_columns.at(component); }

signals:
    void didSelectRow(int row, int component);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void centre(int component);

    QList<QListWidget *> m_columns;
    int m_rowHeight;
};
