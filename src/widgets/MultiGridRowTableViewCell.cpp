/*
 * Builds one answer row of a grid: a wrapped title shrunk to fit two lines, then one
 * VLDAnimatedSelectionBox per label, where box i stands for m_labels[i]. answersForRow holds the
 * row's chosen labels as a JSON array. Clicks, and Space or Return caught by the event filter, go
 * to didTapLabel, which updates that array, redraws the boxes and emits it with the row's
 * objectId. paintEvent draws the separator and a dotted ring around whichever box has the focus,
 * and the filter repaints the row as the focus moves.
 */
#include "MultiGridRowTableViewCell.h"

#include "VLDAnimatedSelectionBox.h"
#include "VLDPaletteColour.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kRowHeight = 64;
constexpr int kTitleLines = 2;
constexpr double kBoxDeselectedOpacity = 0.8;
constexpr int kFocusRingGap = 4;

} // namespace

// Answers that are not a JSON array start the row with nothing chosen.
MultiGridRowTableViewCell::MultiGridRowTableViewCell(const Json &rowQuestion, int rowIndex, const QStringList &labels,
                                                     bool multipleSelection, const Json &answers, QWidget *parent)
    : QWidget(parent), question(rowQuestion), indexPath(rowIndex), answersForRow(answers.is_array() ? answers : Json::array()),
      allowMultipleSelection(multipleSelection), titleLabel(new QLabel(vld::json::string(rowQuestion, "rowText"))),
      gridRow(new QWidget), m_labels(labels)
{
    setMinimumHeight(kRowHeight);
    titleLabel->setFixedWidth(titleWidth());
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vld::widgets::setColour(titleLabel, QPalette::WindowText, VLDSurveyColor::baseTextColor());
    // fitTitle runs after the width is fixed and word wrap is set, because it measures against
    // both.
    fitTitle();

    auto *boxesLayout = new QHBoxLayout(gridRow);
    boxesLayout->setContentsMargins(0, 0, 0, 0);
    boxesLayout->setSpacing(2);
    const auto style = allowMultipleSelection ? VLDAnimatedSelectionBox::Style::CheckMark : VLDAnimatedSelectionBox::Style::Circle;
    for (const QString &label : labels) {
        auto *box = new VLDAnimatedSelectionBox(style, allowMultipleSelection ? kCheckBoxSide : kCircleSide, kBoxDeselectedOpacity);
        box->setCursor(Qt::PointingHandCursor);
        box->setToolTip(label);
        // A screen reader hears which row the choice belongs to, as a sighted person sees it.
        box->makeKeyboardChoice(QStringLiteral("%1: %2").arg(titleLabel->text(), label));
        // Clicking a box answers it without taking the focus from where the person is.
        box->setFocusPolicy(Qt::TabFocus);
        box->installEventFilter(this);
        // The label is captured by value, so each box taps with its own label.
        connect(box, &VLDAnimatedSelectionBox::tapped, this, [this, label] { didTapLabel(label); });
        boxesLayout->addWidget(box, 1, Qt::AlignCenter);
        boxes.append(box);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    row->addWidget(gridRow, 1);
    // The stored answers are shown without animation when the row is built.
    redrawBoxes(false);
}

void MultiGridRowTableViewCell::didTapLabel(const QString &label)
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    const Json value = vld::json::from(label);
    if (!allowMultipleSelection) {
        // Single selection replaces the whole answer with the tapped label.
        answersForRow = Json::array({value});
    } else {
        Json kept = Json::array();
        for (const Json &chosen : answersForRow) {
            if (chosen != value)
                kept.push_back(chosen);
        }
        // Nothing removed means the label was not chosen, so it is added. With ["A","B"], tapping
        // "B" gives ["A"] and tapping "C" gives ["A","B","C"]. Every copy of a repeated label is
        // removed at once.
        if (kept.size() == answersForRow.size())
            kept.push_back(value);
        answersForRow = std::move(kept);
    }
    redrawBoxes(true);
    emit didSelectMultiGridAnswers(answersForRow, vld::json::string(question, "objectId"));
}

void MultiGridRowTableViewCell::redrawBoxes(bool animate)
{
    for (int index = 0; index < boxes.size(); ++index) {
        // Box and label indexes line up because the constructor adds one box per label, in order.
        const Json label = vld::json::from(m_labels.at(index));
        const bool chosen = std::find(answersForRow.begin(), answersForRow.end(), label) != answersForRow.end();
        boxes.at(index)->setSelected(chosen, animate);
    }
}

int MultiGridRowTableViewCell::titleWidth()
{
    // A fixed width would shrink the row texts below the column labels on a larger text size.
    return vld::ui::textPixels(kTitleWidth);
}

void MultiGridRowTableViewCell::fitTitle()
{
    const int width = titleWidth();
    const QString text = titleLabel->text();
    QFont font = titleLabel->font();
    // With 17 points and 0.6, the sizes tried run from 17 down to qRound(10.2) = 10.
    const int smallest = qRound(kTitlePoints * kTitleMinimumScale);
    for (int points = kTitlePoints; points >= smallest; --points) {
        font.setPixelSize(vld::ui::textPixels(points));
        const QFontMetrics metrics(font);
        // The 10000-pixel height leaves room for any wrapped height, so the true height can be
        // compared with two line spacings.
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
        // If no size fits, the loop ends with the font still at the smallest size it set.
        if (needed.width() <= width && needed.height() <= metrics.lineSpacing() * kTitleLines)
            break;
    }
    titleLabel->setFont(font);
}

void MultiGridRowTableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(VLDSurveyColor::baseSeparatorColor(), 1));
    // The separator sits on the widget's bottom row of pixels.
    painter.drawLine(0, height() - 1, width(), height() - 1);
    for (const VLDAnimatedSelectionBox *box : std::as_const(boxes)) {
        if (!box->hasFocus())
            continue;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VLDSurveyColor::primaryColor(), 1, Qt::DotLine));
        const QRect area(box->mapTo(this, QPoint()), box->size());
        // The ring is an ellipse kFocusRingGap (4 px) outside the box's rectangle.
        painter.drawEllipse(area.adjusted(-kFocusRingGap, -kFocusRingGap, kFocusRingGap, kFocusRingGap));
    }
}

bool MultiGridRowTableViewCell::eventFilter(QObject *watched, QEvent *event)
{
    const int index = int(boxes.indexOf(static_cast<VLDAnimatedSelectionBox *>(watched)));
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    // A focus change repaints the row so the ring follows the focus, and the event still goes on
    // to the box.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Space, Return and Enter act as a tap and are consumed, so the box does not also receive
        // them.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            didTapLabel(m_labels.at(index));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
