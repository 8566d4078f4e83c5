/*
 * An answer text row built around a QLineEdit, in two forms: a selectable card with a selection
 * box beside the edit, or a plain edit that can draw a border and an underline. Editing state is
 * kept in m_editing: focus entering the edit (seen by the event filter), a click on the row or
 * beginEditing all go through startEditing, which shouldBeginEditing can veto; focus loss, Return
 * in Done mode and the toolbar's Done go through endEditing. The accessory toolbar is made on
 * first need and shown only while editing.
 */
#include "VLDTextField.h"

#include "VLDAccessoryToolbar.h"
#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDKeyboard.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kCardTextPoints = 16;
constexpr int kBoxSide = 18;
constexpr double kBoxDeselectedOpacity = 0.8;
constexpr int kCardCornerRadius = 6;
} // namespace

VLDTextField::VLDTextField(bool allowMultipleSelection, const QString &placeholder, QWidget *parent)
    : QWidget(parent),
      lineEdit(new QLineEdit)
{
    // Chooses the card drawing in paintEvent; the plain constructor never sets it.
    m_card = true;
    // Multiple selection shows a check mark, single selection a circle.
    box = new VLDAnimatedSelectionBox(allowMultipleSelection ? VLDAnimatedSelectionBox::Style::CheckMark
                                                             : VLDAnimatedSelectionBox::Style::Circle,
                                      kBoxSide, kBoxDeselectedOpacity);
    vld::ui::setTag(this, kTag);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setUpLineEdit(placeholder, kCardTextPoints, QFont::Medium);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    row->addWidget(box, 0, Qt::AlignVCenter);
    row->addWidget(lineEdit, 1);

    // Taps on the box are passed on as boxTapped, separate from taps that begin editing.
    connect(box, &VLDAnimatedSelectionBox::tapped, this, &VLDTextField::boxTapped);
    // The card's Done is felt as a light tap.
    connect(this, &VLDTextField::didPressDone, this, [] { VLDCommonFeedbackManager::shared().lightImpackFeedback(); });
}

VLDTextField::VLDTextField(const QString &placeholder, QWidget *parent)
    : QWidget(parent),
      lineEdit(new QLineEdit)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setUpLineEdit(placeholder, kTextPoints, QFont::Normal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lineEdit, 1);
}

void VLDTextField::setUpLineEdit(const QString &placeholder, int points, int weight)
{
    lineEdit->setFrame(false);
    lineEdit->setPlaceholderText(placeholder);
    // A screen reader does not read a placeholder as the field's name.
    lineEdit->setAccessibleName(placeholder.isEmpty() ? VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_type_your_answer"))
                                                      : placeholder);
    vld::ui::setPointSize(lineEdit, points, weight);
    // A transparent base lets the card, border or line painted by this widget show through the
    // edit.
    vld::widgets::setColour(lineEdit, QPalette::Base, Qt::transparent);
    // The field draws its own card or line: the edit inside is see-through even where a style
    // sheet above it would paint the edit's default white.
    lineEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    vld::widgets::setColour(lineEdit, QPalette::Text, VLDSurveyColor::baseTextColor());
    vld::widgets::setColour(lineEdit, QPalette::PlaceholderText, VLDSurveyColor::base2GrayColor());
    // Focus changes on the edit drive startEditing and endEditing.
    lineEdit->installEventFilter(this);
    connect(lineEdit, &QLineEdit::returnPressed, this, [this] {
        // Next leaves editing to whoever handles didPressNext; Done ends editing before
        // signalling.
        if (m_returnKey == ReturnKey::Next)
            emit didPressNext();
        else
            pressDone();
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
    // The guard makes focus, click and direct calls emit didBeginEditing once per editing session.
    if (m_editing)
        return;
    if (shouldBeginEditing && !shouldBeginEditing()) {
        // Focus is taken away on the next event-loop pass, after the current focus change has
        // finished; m_editing stays false.
        QMetaObject::invokeMethod(lineEdit, [field = lineEdit] { field->clearFocus(); }, Qt::QueuedConnection);
        return;
    }
    m_editing = true;
    if (m_toolbar)
        m_toolbar->showForEditor();
    update();
    emit didBeginEditing();
}

void VLDTextField::endEditing()
{
    if (!m_editing)
        return;
    // State is cleared before clearFocus, so the FocusOut that call causes finds m_editing false
    // and does nothing.
    m_editing = false;
    if (m_toolbar)
        m_toolbar->hide();
    update();
    emit didEndEditing();
    lineEdit->clearFocus();
}

void VLDTextField::pressDone()
{
    // Editing ends first, so didPressDone handlers already see didEndEditing and the toolbar
    // hidden.
    endEditing();
    emit didPressDone();
}

void VLDTextField::setSelectedState(bool selected, bool animate)
{
    m_selected = selected;
    // The plain form has no box; only the flag and the repaint apply there.
    if (box)
        box->setSelected(selected, animate);
    update();
}

void VLDTextField::setBottomLine(const QColor &color, int distance)
{
    m_bottomLineColor = color;
    m_bottomLineDistance = distance;
    update();
}

void VLDTextField::setBorder(const QColor &color, int width, int cornerRadius)
{
    m_borderColor = color;
    m_borderWidth = width;
    m_cornerRadius = cornerRadius;
    update();
}

void VLDTextField::setKeyboardType(VLDKeyboardType type)
{
    vld::ui::applyKeyboard(lineEdit, type);
}

VLDAccessoryToolbar *VLDTextField::ensureToolbar()
{
    if (!m_toolbar) {
        // Made once, as a child of the edit, so Done is connected only once however often buttons
        // are added.
        m_toolbar = new VLDAccessoryToolbar(lineEdit);
        connect(m_toolbar, &VLDAccessoryToolbar::donePressed, this, &VLDTextField::pressDone);
    }
    return m_toolbar;
}

void VLDTextField::addDoneAccessoryView()
{
    ensureToolbar()->addDoneButton();
}

void VLDTextField::addCustomToolBarButton(const QString &title, bool replaceDoneButton)
{
    VLDAccessoryToolbar *bar = ensureToolbar();
    bar->addCustomTextButton(title, replaceDoneButton);
    // Presses of the custom button are forwarded as didPressCustomButton.
    connect(bar, &VLDAccessoryToolbar::customPressed, this, &VLDTextField::didPressCustomButton);
}

bool VLDTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit) {
        if (event->type() == QEvent::FocusIn)
            startEditing();
        else if (event->type() == QEvent::FocusOut && vld::ui::focusLossEndsEditing(event))
            endEditing();
    }
    // The event is only observed, never consumed, so the edit still handles its own focus.
    return QWidget::eventFilter(watched, event);
}

void VLDTextField::mousePressEvent(QMouseEvent *event)
{
    // A click on the margins around the edit also begins editing.
    event->accept();
    beginEditing();
}

void VLDTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_card) {
        // A selected card gets a 2 px primary outline; inset by half the pen (1 px) keeps the
        // stroke inside the widget.
        const int width = m_selected ? 2 : 1;
        const double inset = width / 2.0;
        painter.setPen(QPen(m_selected ? VLDSurveyColor::primaryColor() : VLDSurveyColor::base3GrayColor(), width));
        // The card's background changes while editing is in progress.
        painter.setBrush(m_editing ? VLDSurveyColor::baseBackgroundColor() : VLDSurveyColor::base2BackgroundColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCardCornerRadius, kCardCornerRadius);
        return;
    }
    if (m_borderWidth > 0) {
        // Example: a 3 px border is inset 1.5 px so its outer edge touches the widget's edge.
        const double inset = m_borderWidth / 2.0;
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
    }
    if (m_bottomLineColor.isValid()) {
        // The line sits `distance` below the text's baseline box, inside the field's height.
        const QRect textBox = lineEdit->geometry();
        const int textBottom = textBox.center().y() + lineEdit->fontMetrics().height() / 2;
        // Example: edit centre at y 20, font height 18 gives textBottom 29; distance 4 puts the
        // line at 33, clamped to 39 at most in a 40 px field.
        const int y = qMin(height() - 1, textBottom + m_bottomLineDistance);
        painter.fillRect(QRect(0, y, width(), 1), m_bottomLineColor);
    }
}
