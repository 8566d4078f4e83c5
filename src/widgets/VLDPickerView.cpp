#include "VLDPickerView.h"

#include "VLDPaletteColour.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QListWidget>

namespace {
constexpr int kTextPoints = 20;
} // namespace

VLDPickerView::VLDPickerView(const QList<QStringList> &columns, int rowHeight, QWidget *parent)
    : QWidget(parent),
      m_rowHeight(rowHeight)
{
    setFixedHeight(kVisibleRows * rowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int component = 0; component < columns.size(); ++component) {
        auto *list = new QListWidget;
        list->addItems(columns.at(component));
        for (int index = 0; index < list->count(); ++index) {
            list->item(index)->setTextAlignment(Qt::AlignCenter);
            list->item(index)->setSizeHint(QSize(0, rowHeight));
        }
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        vld::ui::setPointSize(list, kTextPoints);
        vld::widgets::setColour(list, QPalette::Base, Qt::transparent);
        vld::widgets::setColour(list, QPalette::Text, VLDSurveyColor::baseTextColor());
        vld::widgets::setColour(list, QPalette::Highlight, VLDSurveyColor::base3BackgroundColor());
        vld::widgets::setColour(list, QPalette::HighlightedText, VLDSurveyColor::baseTextColor());
        list->setStyleSheet(QStringLiteral("QListWidget::item:selected { font-weight: 600; }"));
        connect(list, &QListWidget::currentRowChanged, this, [this, component](int chosen) {
            centre(component);
            if (chosen >= 0)
                emit didSelectRow(chosen, component);
        });
        row->addWidget(list, 1);
        m_columns.append(list);
    }
}

void VLDPickerView::selectRow(int row, int component, bool animated)
{
    if (component < 0 || component >= m_columns.size())
        return;
    QListWidget *list = m_columns.at(component);
    if (row < 0 || row >= list->count())
        return;
    {
        const QSignalBlocker blocker(list);
        list->setCurrentRow(row);
    }
    // Rows move into view at once: a list has no spinning to animate.
    Q_UNUSED(animated)
    centre(component);
}

int VLDPickerView::selectedRowInComponent(int component) const
{
    return component >= 0 && component < m_columns.size() ? m_columns.at(component)->currentRow() : -1;
}

QString VLDPickerView::titleForRow(int row, int component) const
{
    if (component < 0 || component >= m_columns.size())
        return {};
    const QListWidgetItem *item = m_columns.at(component)->item(row);
    return item ? item->text() : QString();
}

void VLDPickerView::centre(int component)
{
    QListWidget *list = m_columns.at(component);
    QListWidgetItem *current = list->currentItem();
    if (!current)
        return;
    // A list lays its rows out late; without them it cannot scroll to one.
    list->doItemsLayout();
    list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

void VLDPickerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows placed before the picker had its size are centred again once it has one.
    for (int component = 0; component < m_columns.size(); ++component)
        centre(component);
}
