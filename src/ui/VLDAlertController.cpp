/*
 * Shows an alert or action sheet as a child that covers the key window, draws a dark veil over it
 * and takes the keyboard. Titles, fields and actions are collected first; present() reparents the
 * widget and builds the panels: one centred card for an alert, or a main panel with a separate
 * cancel panel below it for a sheet. layoutPanels then sets their geometry, and it runs again on
 * every resize. A button, Escape or Return goes through trigger, which reads the field texts,
 * dismisses, and then runs the handler. m_closing makes dismissal and triggering happen at most
 * once.
 */
#include "VLDAlertController.h"

#include "VLDAccessibleControl.h"
#include "VLDKeyboard.h"
#include "VLDOverlay.h"
#include "VLDPaintedText.h"
#include "VLDStyle.h"
#include "VLDSurveyColor.h"
#include "VLDViewExtension.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kFadeMsecs = 100;
constexpr int kAlertWidth = 270;
constexpr int kSheetMaxWidth = 400;
constexpr int kSheetMargin = 8;
constexpr int kAlertButtonHeight = 44;
constexpr int kSheetButtonHeight = 56;
constexpr qreal kPanelRadius = 13;
constexpr QRgb kDestructiveRed = 0xFFE84F3D;

/** A choice of an alert or sheet: centred text over a separator line at its top. */
class AlertButton final : public QAbstractButton, public vld::ui::PaintedTexts
{
public:
    // The given height is both the button's minimum and the floor that sizeHint and heightForWidth
    // report.
    AlertButton(const QString &text, QColor textColor, int height, int points, bool emphasised, bool lineTop, bool lineLeft)
        : m_textColor(textColor), m_lineTop(lineTop), m_lineLeft(lineLeft)
    {
        setText(text);
        vld::ui::setPointSize(this, points, emphasised ? QFont::DemiBold : QFont::Normal);
        setMinimumHeight(height);
        // A title too long for one line wraps, and the button grows to it.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
        m_height = height;
    }

    // This is the width of the title on one line plus padding and 8 spare pixels.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 2 * kSidePadding + 8, m_height}; }
    // The narrowest width is the widest word plus padding, so the layout can shrink the button
    // until the title wraps between words.
    QSize minimumSizeHint() const override { return {vld::ui::widestWord(fontMetrics(), text()) + 2 * kSidePadding, m_height}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The tall box leaves the height unbounded, so boundingRect measures every wrapped line.
        // For example, at a width of 270 the text gets 254 px; two 20-px lines give 40 + 12 = 52,
        // which is more than 44, so the button becomes 52 tall.
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kSidePadding), 1 << 20), kFlags, text());
        return qMax(m_height, bounds.height() + 2 * kVerticalPadding);
    }
    QList<vld::ui::PaintedText> paintedTexts() const override
    {
        // These insets must match the padding used in heightForWidth, or the wrapped text will not
        // fit the height the layout gave the button.
        return {{text(), font(), QRectF(rect().adjusted(kSidePadding, kVerticalPadding, -kSidePadding, -kVerticalPadding)), kFlags}};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown())
            painter.fillRect(rect(), QColor(128, 128, 128, 50));
        // The 1-px top line separates the button from the content above it. The left line divides
        // the two buttons of a side-by-side alert row.
        if (m_lineTop)
            painter.fillRect(QRect(0, 0, width(), 1), VLDSurveyColor::baseOpaqueSeparatorColor());
        if (m_lineLeft)
            painter.fillRect(QRect(0, 0, 1, height()), VLDSurveyColor::baseOpaqueSeparatorColor());
        painter.setPen(m_textColor);
        for (const vld::ui::PaintedText &line : paintedTexts())
            vld::ui::drawText(painter, line);
    }

private:
    static constexpr int kSidePadding = 8;
    static constexpr int kVerticalPadding = 6;
    static constexpr int kFlags = Qt::AlignCenter | Qt::TextWordWrap;

    QColor m_textColor;
    bool m_lineTop;
    bool m_lineLeft;
    int m_height = 0;
};

QLabel *centredLabel(const QString &text, int points, int weight, const QColor &color)
{
    QLabel *view = vld::ui::label(text, points, weight, color);
    view->setAlignment(Qt::AlignCenter);
    return view;
}

// Each panel is given a layout when it is built, and the card height follows from its width
// whenever wrapping labels or buttons need height-for-width.
int fittingHeight(QWidget *panel, int width)
{
    QLayout *layout = panel->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

} // namespace

/** A rounded surface that holds the alert's texts, fields and buttons. */
class VLDAlertController::Panel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        vld::ui::style::paintCard(this, VLDSurveyColor::base3BackgroundColor(), QColor(), kPanelRadius);
    }
};

VLDAlertController::VLDAlertController(const QString &title, const QString &message, Style style)
    : m_title(title), m_message(message), m_style(style)
{
    // The controller stays hidden until present() gives it a window and shows it.
    hide();
}

void VLDAlertController::addTextField(const TextField &field)
{
    // An action sheet drops any fields it is given; only alerts show them.
    if (m_style == Style::Alert)
        m_fieldSpecs << field;
}

void VLDAlertController::addAction(const QString &title, ActionStyle style, Handler handler)
{
    m_actions << Action{title, style, std::move(handler)};
}

// This list is empty until present() builds the buttons.
QList<QAbstractButton *> VLDAlertController::actionButtons() const
{
    return m_buttons;
}

QAbstractButton *VLDAlertController::actionButton(const QString &title) const
{
    // With duplicate titles, the earliest action's button is returned.
    for (QAbstractButton *button : m_buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

void VLDAlertController::present()
{
    QWidget *window = vld::ui::overlayWindow();
    if (!window) {
        // No window: the controller is deleted without having been shown.
        deleteLater();
        return;
    }
    vld::ui::makeKeyboardModal(this);
    setParent(window);
    VLDViewExtension::fillParent(this);
    // The panels are built here, so actions and fields added after present() never appear.
    // layoutPanels runs after show() and fillParent, once the panels exist and the controller has
    // the window's size.
    build();
    show();
    raise();
    layoutPanels();
    vld::ui::fadeIn(this, kFadeMsecs);
    // When there are no fields, the controller takes focus itself so that Escape and Return reach
    // keyPressEvent.
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
    else
        setFocus();
}

void VLDAlertController::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    // If it was never presented there is nothing to fade, so it is deleted straight away.
    if (!parentWidget()) {
        deleteLater();
        return;
    }
    vld::ui::fadeOutAndDelete(this, kFadeMsecs);
}

void VLDAlertController::dismissAllAlertController()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (VLDAlertController *alert : window->findChildren<VLDAlertController *>())
            alert->dismiss();
    }
}

void VLDAlertController::build()
{
    setFocusPolicy(Qt::StrongFocus);
    // With no title, the message becomes the name a screen reader announces.
    vld::ui::makeAccessibleScreen(this, m_title.isEmpty() ? m_message : m_title);
    if (m_style == Style::Alert)
        m_mainPanel = static_cast<Panel *>(buildAlertPanel());
    else
        buildSheetPanels();
}

QVBoxLayout *VLDAlertController::addHeader(QVBoxLayout *panelLayout, int verticalMargin, int titlePoints, const QColor &color)
{
    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, verticalMargin, 16, verticalMargin);
    headerLayout->setSpacing(4);
    // Empty texts get no label, so an alert with neither still gets a header block of margins
    // only.
    if (!m_title.isEmpty())
        headerLayout->addWidget(centredLabel(m_title, titlePoints, QFont::DemiBold, color));
    if (!m_message.isEmpty())
        headerLayout->addWidget(centredLabel(m_message, 13, QFont::Normal, color));
    panelLayout->addWidget(header);
    return headerLayout;
}

QWidget *VLDAlertController::buildAlertPanel()
{
    auto *panel = new Panel(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QVBoxLayout *headerLayout = addHeader(layout, 19, 17, VLDSurveyColor::baseTextColor());
    if (!m_fieldSpecs.isEmpty())
        headerLayout->addSpacing(12);
    for (const TextField &spec : std::as_const(m_fieldSpecs)) {
        auto *field = new QLineEdit(spec.text);
        field->setPlaceholderText(spec.placeholder);
        // The placeholder is all the field says of itself, and it goes once something is typed.
        field->setAccessibleName(spec.placeholder);
        vld::ui::applyKeyboard(field, spec.keyboardType);
        vld::ui::setPointSize(field, 14);
        field->setMinimumHeight(30);
        vld::ui::style::makeTextField(field);
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, VLDSurveyColor::base2GrayColor());
        field->setPalette(palette);
        headerLayout->addWidget(field);
        m_fields << field;
    }

    // Exactly two actions share a row; any other count stacks them, so three actions make three
    // full-width rows. Every alert button keeps its top line to separate it from the header.
    const bool sideBySide = m_actions.size() == 2;
    auto *buttons = new QWidget;
    QBoxLayout *buttonLayout = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(buttons)) : new QVBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);
    for (int index = 0; index < m_actions.size(); ++index)
        buttonLayout->addWidget(makeButton(index, false, true));
    layout->addWidget(buttons);
    return panel;
}

void VLDAlertController::buildSheetPanels()
{
    m_mainPanel = new Panel(this);
    auto *layout = new QVBoxLayout(m_mainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_title.isEmpty() || !m_message.isEmpty())
        addHeader(layout, 14, 13, VLDSurveyColor::base2TextColor());
    // Only the first Cancel action moves to its own panel; any later Cancel-styled actions stay
    // among the others.
    const int cancel = cancelActionIndex();
    // The layout is empty only when there is no header, and then the first button draws no top
    // separator.
    bool firstInPanel = layout->isEmpty();
    for (int index = 0; index < m_actions.size(); ++index) {
        if (index == cancel)
            continue;
        layout->addWidget(makeButton(index, true, !firstInPanel));
        firstInPanel = false;
    }
    if (cancel >= 0) {
        m_cancelPanel = new Panel(this);
        auto *cancelLayout = new QVBoxLayout(m_cancelPanel);
        cancelLayout->setContentsMargins(0, 0, 0, 0);
        cancelLayout->addWidget(makeButton(cancel, true, false));
    }
}

QAbstractButton *VLDAlertController::makeButton(int actionIndex, bool sheet, bool lineTop)
{
    const Action &action = m_actions.at(actionIndex);
    // Destructive actions get red text and all others the primary colour; Cancel is the only style
    // shown in DemiBold.
    const QColor color = action.style == ActionStyle::Destructive ? QColor::fromRgba(kDestructiveRed) : VLDSurveyColor::primaryColor();
    const bool emphasised = action.style == ActionStyle::Cancel;
    // Only the right-hand button of a two-action alert draws the dividing line.
    const bool lineLeft = !sheet && m_actions.size() == 2 && actionIndex == 1;
    auto *button = new AlertButton(action.title, color, sheet ? kSheetButtonHeight : kAlertButtonHeight, sheet ? 19 : 17,
                                   emphasised, lineTop, lineLeft);
    // The index is captured rather than a reference to the action, so trigger looks the action up
    // again when clicked.
    connect(button, &QAbstractButton::clicked, this, [this, actionIndex] { trigger(actionIndex); });
    m_buttons << button;
    return button;
}

void VLDAlertController::trigger(int actionIndex)
{
    // A click that lands during the fade-out is ignored, so a handler runs at most once.
    if (m_closing)
        return;
    QStringList texts;
    for (QLineEdit *field : std::as_const(m_fields))
        texts << field->text();
    // The field texts and the handler are copied before dismiss, and the handler runs last, from
    // those copies.
    const Handler handler = m_actions.at(actionIndex).handler;
    dismiss();
    if (handler)
        handler(texts);
}

int VLDAlertController::cancelActionIndex() const
{
    // This finds the first Cancel action, or -1 when there is none. For actions [Cancel, Default,
    // Default], Escape picks 0.
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style == ActionStyle::Cancel)
            return index;
    }
    return -1;
}

int VLDAlertController::preferredActionIndex() const
{
    // This finds the first Default action, or -1; with [Cancel, Default, Default], Return picks 1.
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style == ActionStyle::Default)
            return index;
    }
    return -1;
}

void VLDAlertController::layoutPanels()
{
    if (!m_mainPanel)
        return;
    if (m_style == Style::Alert) {
        // The card widens with the desktop's text size, as far as the window allows.
        const int width = qMin(vld::ui::textPixels(kAlertWidth), this->width() - 2 * kSheetMargin);
        const int height = fittingHeight(m_mainPanel, width);
        m_mainPanel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
        return;
    }
    const int width = qMin(vld::ui::textPixels(kSheetMaxWidth), this->width() - 2 * kSheetMargin);
    const int x = (this->width() - width) / 2;
    // The sheet's panels are stacked upward from the bottom. For example, in a 600-px window with
    // a 56-px cancel panel, the cancel panel spans 536 to 592, and the main panel ends at 600 - 8
    // - 56 - 8 = 528.
    int bottom = height() - kSheetMargin;
    if (m_cancelPanel) {
        const int cancelHeight = fittingHeight(m_cancelPanel, width);
        m_cancelPanel->setGeometry(x, bottom - cancelHeight, width, cancelHeight);
        bottom -= cancelHeight + kSheetMargin;
    }
    const int mainHeight = fittingHeight(m_mainPanel, width);
    m_mainPanel->setGeometry(x, bottom - mainHeight, width, mainHeight);
}

void VLDAlertController::resizeEvent(QResizeEvent *)
{
    layoutPanels();
}

void VLDAlertController::paintEvent(QPaintEvent *)
{
    // The translucent veil dims the window under the panels.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102));
}

void VLDAlertController::keyPressEvent(QKeyEvent *event)
{
    // When the matching action is missing, the key goes to QWidget, which passes it on.
    if (event->key() == Qt::Key_Escape && cancelActionIndex() >= 0) {
        trigger(cancelActionIndex());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && preferredActionIndex() >= 0) {
        trigger(preferredActionIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

void VLDAlertController::mousePressEvent(QMouseEvent *event)
{
    // Beside a sheet is the same as its cancel choice; an alert waits for a button.
    const bool besidePanels = !(m_mainPanel && m_mainPanel->geometry().contains(event->pos()))
        && !(m_cancelPanel && m_cancelPanel->geometry().contains(event->pos()));
    if (m_style == Style::ActionSheet && besidePanels && cancelActionIndex() >= 0)
        trigger(cancelActionIndex());
    // The click is always accepted so it never reaches the window underneath.
    event->accept();
}
