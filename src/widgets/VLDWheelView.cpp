#include "VLDWheelView.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kChoiceBoxHeight = 50;
constexpr int kTextPoints = 17;
constexpr int kRowHeight = 40;
constexpr int kCornerRadius = 6;

/** The rounded card behind the chosen text. */
class ChoiceCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VLDSurveyColor::base3GrayColor(), 1));
        painter.setBrush(VLDSurveyColor::base2BackgroundColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
};

} // namespace

VLDWheelView::VLDWheelView(const QStringList &choices, QWidget *parent)
    : QWidget(parent),
      choiceBox(new QLabel(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_select_one_answer")))),
      box(new VLDAnimatedSelectionBox(VLDAnimatedSelectionBox::Style::Circle, 18, 0.8)),
      picker(new QListWidget),
      m_choiceCard(new ChoiceCard)
{
    vld::ui::setPointSize(choiceBox, kTextPoints);
    vld::widgets::setColour(choiceBox, QPalette::WindowText, VLDSurveyColor::base2GrayColor());
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long choice, a narrow window or a large font wraps the text and the card grows with it.
    choiceBox->setWordWrap(true);
    m_choiceCard->setMinimumHeight(kChoiceBoxHeight);
    auto *cardRow = new QHBoxLayout(m_choiceCard);
    cardRow->setContentsMargins(14, 4, 14, 4);
    cardRow->setSpacing(12);
    cardRow->addWidget(box, 0, Qt::AlignVCenter);
    cardRow->addWidget(choiceBox, 1);

    picker->addItems(choices);
    for (int row = 0; row < picker->count(); ++row) {
        picker->item(row)->setTextAlignment(Qt::AlignCenter);
        picker->item(row)->setSizeHint(QSize(0, kRowHeight));
    }
    picker->setFixedHeight(kPickerHeight);
    picker->setFrameShape(QFrame::NoFrame);
    picker->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vld::ui::setPointSize(picker, kTextPoints + 3);
    vld::widgets::setColour(picker, QPalette::Base, Qt::transparent);
    vld::widgets::setColour(picker, QPalette::Text, VLDSurveyColor::baseTextColor());
    vld::widgets::setColour(picker, QPalette::Highlight, VLDSurveyColor::base4GrayColor());
    vld::widgets::setColour(picker, QPalette::HighlightedText, VLDSurveyColor::baseTextColor());
    // Set through the view, "none" counts as chosen by the code: Tab into the list then leaves
    // it at none instead of answering with the first row.
    picker->setCurrentIndex(QModelIndex());
    picker->setAccessibleName(choiceBox->text());
    connect(picker, &QListWidget::currentRowChanged, this, &VLDWheelView::choose);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_choiceCard);
    column->addWidget(picker);
}

void VLDWheelView::setValue(const QString &value)
{
    const QList<QListWidgetItem *> found = picker->findItems(value, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    const int row = picker->row(found.first());
    if (row == picker->currentRow())
        choose(row);
    else
        picker->setCurrentRow(row);
}

QString VLDWheelView::chosenText() const
{
    return m_chosen ? choiceBox->text() : QString();
}

void VLDWheelView::choose(int row)
{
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
