#include "VLDPickerView.h"

#include "VLDPaletteColour.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include "ui/VLDStyle.h"

#include <QHBoxLayout>
#include <QListWidget>

#include <algorithm>

namespace {
constexpr int kTextPoints = 20;
/** Room above and below a row's text, so that a larger desktop font never clips it. */
constexpr int kRowPadding = 6;
constexpr int kColumnPadding = 24;

int widestText(const QListWidget *list)
{
    int widest = 0;
    for (int index = 0; index < list->count(); ++index)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(index)->text()));
    return widest;
}

} // namespace

VLDPickerView::VLDPickerView(const QList<QStringList> &columns, int rowHeight, QWidget *parent)
    : QWidget(parent),
      m_rowHeight(rowHeight)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, kCardInset, 0, kCardInset);
    row->setSpacing(0);
    for (int component = 0; component < columns.size(); ++component) {
        auto *list = new QListWidget;
        list->addItems(columns.at(component));
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        vld::ui::setPointSize(list, kTextPoints);
        // The design height, or taller where the desktop's font needs it.
        m_rowHeight = std::max(m_rowHeight, list->fontMetrics().height() + 2 * kRowPadding);
        vld::widgets::setColour(list, QPalette::Base, Qt::transparent);
        vld::widgets::setColour(list, QPalette::Text, VLDSurveyColor::baseTextColor());
        vld::widgets::setColour(list, QPalette::Highlight, VLDSurveyColor::base5GrayColor());
        vld::widgets::setColour(list, QPalette::HighlightedText, VLDSurveyColor::baseTextColor());
        list->setStyleSheet(QStringLiteral("QListWidget::item:selected { font-weight: 600; }"));
        connect(list, &QListWidget::currentRowChanged, this, [this, component](int chosen) {
            centre(component);
            if (chosen >= 0)
                emit didSelectRow(chosen, component);
        });
        // Each column as wide as its longest text needs, and the room left shared in that proportion.
        const int needed = widestText(list) + kColumnPadding;
        list->setMinimumWidth(needed);
        row->addWidget(list, needed);
        m_columns.append(list);
    }
    for (QListWidget *list : std::as_const(m_columns)) {
        for (int index = 0; index < list->count(); ++index) {
            list->item(index)->setTextAlignment(Qt::AlignCenter);
            list->item(index)->setSizeHint(QSize(0, m_rowHeight));
        }
    }
    setFixedHeight(kVisibleRows * m_rowHeight + 2 * kCardInset);
}

void VLDPickerView::paintEvent(QPaintEvent *)
{
    // The columns sit on one card, so that the picker reads as one control.
    vld::ui::style::paintCard(this, VLDSurveyColor::base3BackgroundColor(), VLDSurveyColor::base4GrayColor());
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
