/*
 * Builds a choice card, an animated selection box beside a wrapping label, above a fixed-height
 * card holding a QListWidget of the choices. Any change of the list's current row, from a tap or
 * from setValue, reaches choose through currentRowChanged. choose sets m_chosen, copies the row's
 * text into the label, darkens it, selects the box, plays light haptics and emits
 * didSelectWheelValue. An event filter on the list's viewport re-measures the row heights on every
 * resize, so that wrapped choices get the room they need.
 */
#include "VLDWheelView.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kChoiceBoxHeight = 50;
constexpr int kTextPoints = 17;
constexpr int kRowHeight = 40;
constexpr int kCornerRadius = 6;
/** Room above and below a row's text, and beside it. */
constexpr int kRowPadding = 8;
constexpr int kRowTextMargin = 8;

/** The rounded card behind the chosen text. */
class ChoiceCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Both cards paint the same rounded fill and border with kCornerRadius.
        vld::ui::style::paintCard(this, VLDSurveyColor::base2BackgroundColor(), VLDSurveyColor::base3GrayColor(), kCornerRadius);
    }
};

} // namespace

VLDWheelView::VLDWheelView(const QStringList &choices, QWidget *parent)
    : QWidget(parent),
      choiceBox(new QLabel(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_nothing_chosen")))),
      box(new VLDAnimatedSelectionBox(VLDAnimatedSelectionBox::Style::Circle, 18, 0.8)),
      picker(new QListWidget),
      m_choiceCard(new ChoiceCard)
{
    vld::ui::setPointSize(choiceBox, kTextPoints);
    vld::widgets::setColour(choiceBox, QPalette::WindowText, VLDSurveyColor::base2GrayColor());
    // Clicks pass through the box to the card beneath it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long choice, a narrow window or a large font wraps the text and the card grows with it.
    choiceBox->setWordWrap(true);
    m_choiceCard->setMinimumHeight(kChoiceBoxHeight);
    auto *cardRow = new QHBoxLayout(m_choiceCard);
    cardRow->setContentsMargins(14, 4, 14, 4);
    cardRow->setSpacing(12);
    cardRow->addWidget(box, 0, Qt::AlignVCenter);
    cardRow->addWidget(choiceBox, 1);

    // The connect to choose comes after the list is filled, so nothing done while building the
    // list reaches choose.
    picker->addItems(choices);
    for (int row = 0; row < picker->count(); ++row)
        picker->item(row)->setTextAlignment(Qt::AlignCenter);
    // A long choice wraps onto a second line rather than losing its end.
    picker->setWordWrap(true);
    picker->setTextElideMode(Qt::ElideNone);
    picker->setFrameShape(QFrame::NoFrame);
    picker->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vld::ui::style::useThinScrollBars(picker);
    vld::ui::setPointSize(picker, kTextPoints + 3);
    vld::widgets::setColour(picker, QPalette::Base, Qt::transparent);
    vld::widgets::setColour(picker, QPalette::Text, VLDSurveyColor::baseTextColor());
    vld::widgets::setColour(picker, QPalette::Highlight, VLDSurveyColor::base4GrayColor());
    vld::widgets::setColour(picker, QPalette::HighlightedText, VLDSurveyColor::baseTextColor());
    // Set through the view, "none" counts as chosen by the code: Tab into the list then leaves
    // it at none instead of answering with the first row.
    picker->setCurrentIndex(QModelIndex());
    // The label still holds the placeholder here, so the list's accessible name is that
    // placeholder text.
    picker->setAccessibleName(choiceBox->text());
    connect(picker, &QListWidget::currentRowChanged, this, &VLDWheelView::choose);

    // The list sits on a card of its own, so that it reads as one control.
    auto *listCard = new ChoiceCard;
    // The list card's height is fixed at kPickerHeight, so extra rows scroll inside the list
    // rather than growing the card.
    listCard->setFixedHeight(kPickerHeight);
    auto *listRow = new QVBoxLayout(listCard);
    // Top and bottom margins of kCornerRadius keep the first and last rows clear of the card's
    // rounded corners.
    listRow->setContentsMargins(1, kCornerRadius, 1, kCornerRadius);
    listRow->addWidget(picker);
    // The filter watches the viewport, not the list, because the viewport's width is what the row
    // text can use.
    picker->viewport()->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_choiceCard);
    column->addWidget(listCard);
}

bool VLDWheelView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on unchanged; the filter only measures.
    if (watched == picker->viewport() && event->type() == QEvent::Resize)
        fitRowsToWidth();
    return QWidget::eventFilter(watched, event);
}

void VLDWheelView::fitRowsToWidth()
{
    // E.g. a viewport 300 wide leaves 284 for the text, after kRowTextMargin on each side.
    const int textWidth = picker->viewport()->width() - 2 * kRowTextMargin;
    // Before the first layout the viewport can be zero wide, and measuring then would give
    // meaningless heights.
    if (textWidth <= 0)
        return;
    const QFontMetrics metrics(picker->font());
    for (int row = 0; row < picker->count(); ++row) {
        QListWidgetItem *item = picker->item(row);
        const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 0), Qt::AlignCenter | Qt::TextWordWrap, item->text());
        // At least kRowHeight. For example, text that wraps to 50 pixels gets 50 + 2 × 8 = 66,
        // while one short line stays at 40.
        item->setSizeHint(QSize(0, std::max(kRowHeight, text.height() + 2 * kRowPadding)));
    }
}

void VLDWheelView::setValue(const QString &value)
{
    const QList<QListWidgetItem *> found = picker->findItems(value, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    const int row = picker->row(found.first());
    // setCurrentRow on the row already current emits no signal, so choose is called directly to
    // give the same effects and signal as a tap.
    if (row == picker->currentRow())
        choose(row);
    else
        picker->setCurrentRow(row);
}

QString VLDWheelView::chosenText() const
{
    // m_chosen is needed because before any choice the label shows placeholder text, which must
    // not count as an answer.
    return m_chosen ? choiceBox->text() : QString();
}

void VLDWheelView::choose(int row)
{
    // currentRowChanged sends -1 when the current row is cleared, and that leaves the current
    // choice as it is.
    if (row < 0 || row >= picker->count())
        return;
    const QString text = picker->item(row)->text();
    m_chosen = true;
    choiceBox->setText(text);
    vld::widgets::setColour(choiceBox, QPalette::WindowText, VLDSurveyColor::baseTextColor());
    box->setSelected(true, true);
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    emit didSelectWheelValue(text);
}
