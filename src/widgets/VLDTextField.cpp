#include "VLDTextField.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTextPoints = 16;
constexpr int kBoxSide = 18;
constexpr double kBoxDeselectedOpacity = 0.8;
constexpr int kCornerRadius = 6;
} // namespace

VLDTextField::VLDTextField(bool allowMultipleSelection, const QString &placeholder, QWidget *parent)
    : QWidget(parent),
      lineEdit(new QLineEdit),
      box(new VLDAnimatedSelectionBox(allowMultipleSelection ? VLDAnimatedSelectionBox::Style::CheckMark
                                                             : VLDAnimatedSelectionBox::Style::Circle,
                                      kBoxSide, kBoxDeselectedOpacity))
{
    vld::ui::setTag(this, kTag);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lineEdit->setFrame(false);
    lineEdit->setPlaceholderText(placeholder);
    vld::ui::setPointSize(lineEdit, kTextPoints, QFont::Medium);
    vld::widgets::setColour(lineEdit, QPalette::Base, Qt::transparent);
    vld::widgets::setColour(lineEdit, QPalette::Text, VLDSurveyColor::baseTextColor());
    vld::widgets::setColour(lineEdit, QPalette::PlaceholderText, VLDSurveyColor::base2GrayColor());
    lineEdit->installEventFilter(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    row->addWidget(box, 0, Qt::AlignVCenter);
    row->addWidget(lineEdit, 1);

    connect(box, &VLDAnimatedSelectionBox::tapped, this, &VLDTextField::boxTapped);
    // Return stands for the keyboard's Done button.
    connect(lineEdit, &QLineEdit::returnPressed, this, [this] {
        VLDCommonFeedbackManager::shared().lightImpackFeedback();
        endEditing();
    });
}

QString VLDTextField::text() const
{
    return lineEdit->text();
}

void VLDTextField::setText(const QString &text)
{
    lineEdit->setText(text);
}

void VLDTextField::beginEditing()
{
    lineEdit->setFocus(Qt::OtherFocusReason);
    // A window that is not active gives no focus events: begin all the same.
    startEditing();
}

void VLDTextField::startEditing()
{
    if (m_editing)
        return;
    if (shouldBeginEditing && !shouldBeginEditing()) {
        QMetaObject::invokeMethod(lineEdit, [field = lineEdit] { field->clearFocus(); }, Qt::QueuedConnection);
        return;
    }
    m_editing = true;
    update();
    emit didBeginEditing();
}

void VLDTextField::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    update();
    emit didEndEditing();
    lineEdit->clearFocus();
}

void VLDTextField::setSelectedState(bool selected, bool animate)
{
    m_selected = selected;
    box->setSelected(selected, animate);
    update();
}

bool VLDTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit) {
        if (event->type() == QEvent::FocusIn)
            startEditing();
        else if (event->type() == QEvent::FocusOut)
            endEditing();
    }
    return QWidget::eventFilter(watched, event);
}

void VLDTextField::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    beginEditing();
}

void VLDTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int width = m_selected ? 2 : 1;
    const double inset = width / 2.0;
    painter.setPen(QPen(m_selected ? VLDSurveyColor::primaryColor() : VLDSurveyColor::base3GrayColor(), width));
    painter.setBrush(m_editing ? VLDSurveyColor::baseBackgroundColor() : VLDSurveyColor::base2BackgroundColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
}
