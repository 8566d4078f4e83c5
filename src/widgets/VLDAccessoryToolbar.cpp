/*
 * Provides the editing bar for a text control. It is made without a parent, watches its editor
 * through an event filter, and when the editor gains focus moves itself onto the editor's window,
 * pinned to the bottom edge. Buttons go left to right into one horizontal row, so the order of the
 * add calls sets the layout. A press only emits donePressed or customPressed; what happens next is
 * up to whoever connects to them.
 */
#include "VLDAccessoryToolbar.h"

#include "VLDPaletteColour.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDKeyboard.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace {
constexpr int kButtonPoints = 17;
constexpr int kSideMargin = 16;
} // namespace

// The bar starts hidden and without a parent; the first focus-in gives it one.
VLDAccessoryToolbar::VLDAccessoryToolbar(QWidget *editor)
    : QWidget(nullptr),
      m_editor(editor),
      m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("vld_accessory_toolbar"));
    setFixedHeight(kHeight);
    m_row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_row->setSpacing(0);
    editor->installEventFilter(this);
    // The bar lives on the editor's window, so it goes when the editor goes.
    connect(editor, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
}

QPushButton *VLDAccessoryToolbar::makeButton(const QString &title, bool bold)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    vld::ui::setPointSize(button, kButtonPoints, bold ? QFont::DemiBold : QFont::Normal);
    vld::widgets::setColour(button, QPalette::ButtonText, VLDSurveyColor::primaryColor());
    // Strips the button frame so only the coloured title shows.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 4px; }"));
    return button;
}

void VLDAccessoryToolbar::addDoneButton()
{
    m_row->addStretch(1);
    // Done is the only bold button.
    doneButton = makeButton(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_done")), true);
    connect(doneButton, &QPushButton::clicked, this, &VLDAccessoryToolbar::donePressed);
    m_row->addWidget(doneButton);
}

void VLDAccessoryToolbar::addCustomTextButton(const QString &title, bool replaceDoneButton)
{
    customButton = makeButton(title, false);
    connect(customButton, &QPushButton::clicked, this, &VLDAccessoryToolbar::customPressed);
    // Replacing gives space then the custom button; otherwise the custom button sits at the left
    // edge and addDoneButton() adds the space and Done after it.
    if (replaceDoneButton) {
        m_row->addStretch(1);
        m_row->addWidget(customButton);
        return;
    }
    m_row->addWidget(customButton);
    addDoneButton();
}

void VLDAccessoryToolbar::showForEditor()
{
    // m_editor is a QPointer, so a destroyed editor gives null and nothing is shown.
    QWidget *window = m_editor ? m_editor->window() : nullptr;
    if (!window)
        return;
    // Changing the parent hides a widget, which is why show() follows the move.
    if (parentWidget() != window)
        setParent(window);
    placeAtBottom();
    show();
    raise();
}

void VLDAccessoryToolbar::placeAtBottom()
{
    const QWidget *window = parentWidget();
    // Spans the window's full width along its bottom edge: in a 600-pixel-tall window the bar
    // starts at y 556.
    setGeometry(0, window->height() - kHeight, window->width(), kHeight);
}

bool VLDAccessoryToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        // Focus loss hides the bar only when focusLossEndsEditing() says editing ended; hiding the
        // editor always hides the bar.
        if (event->type() == QEvent::FocusIn)
            showForEditor();
        else if ((event->type() == QEvent::FocusOut && vld::ui::focusLossEndsEditing(event)) || event->type() == QEvent::Hide)
            hide();
    }
    // Events are never consumed here, so the editor still receives all of them.
    return QWidget::eventFilter(watched, event);
}

void VLDAccessoryToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A filled background with a one-pixel separator along the top edge.
    painter.fillRect(rect(), VLDSurveyColor::base2BackgroundColor());
    painter.setPen(VLDSurveyColor::baseSeparatorColor());
    painter.drawLine(0, 0, width(), 0);
}
