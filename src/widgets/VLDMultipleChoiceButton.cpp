/*
 * Builds a choice card as a QAbstractButton: a selection box on the left, and a column holding an
 * optional picture above a wrapped text label. The box only draws; selected() keeps the button's
 * own flag, the box's animated mark and the accessible checked state in step. paintEvent draws the
 * card's border and background from that flag. setPicture creates the picture view once, reuses it
 * afterwards, and forwards its taps as didPressChoiceButton.
 */
#include "VLDMultipleChoiceButton.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "VLDRoundedImageView.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kTextPoints = 17;
constexpr int kBoxSide = 18;
// Deselected marks are drawn at 80% opacity, rising to full as they become selected.
constexpr double kBoxDeselectedOpacity = 0.8;
constexpr int kPictureCornerRadius = 6;
} // namespace

// Members are initialised in declaration order, and allowMultipleSelection is declared before box.
// The box's style therefore reads the flag already set: check marks for multiple selection,
// circles for single.
VLDMultipleChoiceButton::VLDMultipleChoiceButton(const QString &text, bool multipleSelection, QWidget *parent)
    : QAbstractButton(parent),
      label(new QLabel(text)),
      allowMultipleSelection(multipleSelection),
      borderColor(VLDSurveyColor::base3GrayColor()),
      box(new VLDAnimatedSelectionBox(allowMultipleSelection ? VLDAnimatedSelectionBox::Style::CheckMark
                                                             : VLDAnimatedSelectionBox::Style::Circle,
                                      kBoxSide, kBoxDeselectedOpacity)),
      m_column(new QVBoxLayout)
{
    QAbstractButton::setText(text);
    // Read out as the choice it is, chosen or not; Space chooses it, as a click does.
    vld::ui::makeAccessibleControl(this, allowMultipleSelection ? QAccessible::CheckBox : QAccessible::RadioButton, text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Taps anywhere on the card count as taps on the card.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // A child of a button would otherwise draw in the button-text colour.
    label->setForegroundRole(QPalette::WindowText);
    vld::ui::setPointSize(label, kTextPoints);
    vld::widgets::setColour(label, QPalette::WindowText, VLDSurveyColor::baseTextColor());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(12);
    row->addWidget(box, 0, Qt::AlignVCenter);
    m_column->setSpacing(8);
    m_column->addWidget(label);
    row->addLayout(m_column, 1);
}

void VLDMultipleChoiceButton::setPicture(const QString &url, const QString &assetId)
{
    imageObjectId = assetId;
    // The picture view is created on the first call only; later calls just change its URL.
    if (!choiceImage) {
        choiceImage = new VLDRoundedImageView(kPictureCornerRadius);
        choiceImage->setFixedSize(kPictureSide, kPictureSide);
        // Inserting at index 0 puts the picture above the label.
        m_column->insertWidget(0, choiceImage, 0, Qt::AlignLeft);
        connect(choiceImage, &VLDRoundedImageView::tapped, this, [this] { emit didPressChoiceButton(this); });
    }
    choiceImage->setImageURL(url);
    // A picture choice with empty text hides its label, so the label takes no room.
    label->setVisible(!label->text().isEmpty());
}

void VLDMultipleChoiceButton::selected(bool isSelected, bool animate, bool feedback)
{
    m_isSelected = isSelected;
    box->setSelected(isSelected, animate);
    vld::ui::setAccessibleChecked(this, isSelected);
    // Feedback plays only when asked, independently of whether the mark animates.
    if (feedback)
        VLDCommonFeedbackManager::shared().lightImpackFeedback();
    update();
}

QString VLDMultipleChoiceButton::choiceText() const
{
    return label->text();
}

void VLDMultipleChoiceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected card draws its border one pixel wider: with borderWidth 1, that is a 2-pixel
    // border in the primary colour.
    const int width = m_isSelected ? borderWidth + 1 : borderWidth;
    const QColor border = m_isSelected ? VLDSurveyColor::primaryColor() : borderColor;
    const QColor fill = m_isSelected ? VLDSurveyColor::baseBackgroundColor() : VLDSurveyColor::base2BackgroundColor();
    // Insetting by half the pen width keeps the whole stroke inside the widget: a 2-pixel pen
    // gives a 1-pixel inset.
    const double inset = width / 2.0;
    const QRectF card = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
    // The focus ring uses a corner radius one larger than the card's.
    if (hasFocus())
        vld::ui::drawFocusRing(painter, rect(), cornerRadius + 1);
}
