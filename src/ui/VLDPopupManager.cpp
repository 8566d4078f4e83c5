/*
 * Shows modal popup cards. showPopupWithContentView turns Options into a PopupBase parented to the
 * key window; the PopupBase paints a dimmed or blurred snapshot and centres a Card holding a
 * scroll area around the content view, with an optional ButtonRow of PopupButtons below it. The
 * manager keeps the popup that is up in m_container, along with the two button blocks that
 * runButton runs. dismissPopupView clears these and fades out the popups it finds. The clear
 * variant sets m_nextCardColor just before the shared show path takes it and resets it.
 */
#include "VLDPopupManager.h"

#include "VLDAccessibleControl.h"
#include "VLDAlertController.h"
#include "VLDCommonFeedbackManager.h"
#include "VLDOverlay.h"
#include "VLDPaintedText.h"
#include "VLDStyle.h"
#include "VLDSurveyColor.h"
#include "VLDSurveyUIUtilities.h"
#include "VLDText.h"
#include "VLDViewExtension.h"
#include "platform/VLDAccessibility.h"
#include "platform/VLDPlatform.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kFadeMsecs = 100;
constexpr qreal kCornerRadius = 8;
constexpr qreal kDefaultInset = 20;
constexpr int kButtonHeight = 44;
constexpr int kButtonTextPoints = 15;
// The share of the window's width a card takes, by orientation; layoutCard then caps it at
// kPhoneMaxWidth or kTabletMaxWidth.
constexpr qreal kPortraitWidthShare = 4.0 / 5.0;
constexpr qreal kLandscapeWidthShare = 3.0 / 5.0;
constexpr int kPhoneMaxWidth = 340;
constexpr int kTabletMaxWidth = 540;
constexpr qreal kMaxHeightShare = 3.0 / 4.0;
// Each side of the window snapshot is divided by this before blurring, so an 800 x 600 grab is
// blurred at 100 x 75.
constexpr int kBlurDownscale = 8;

/** Which bottom corners of the card a button fills, so that its fill follows the card's rounding. */
enum Corner { NoCorner = 0, BottomLeft = 1, BottomRight = 2 };

// A button that fills its own outline, rounding only the bottom corners named in `corners`, and
// draws its text word-wrapped inside kPadding; paintEvent draws exactly what paintedTexts() lays
// out.
class PopupButton final : public QAbstractButton, public vld::ui::PaintedTexts
{
public:
    PopupButton(const QString &text, QColor fill, QColor textColor, int corners, bool emphasised)
        : m_fill(fill), m_textColor(textColor), m_corners(corners)
    {
        setText(text);
        vld::ui::setPointSize(this, kButtonTextPoints, emphasised ? QFont::DemiBold : QFont::Normal);
        setCursor(Qt::PointingHandCursor);
        // As high as the row: the row takes the height of its tallest text.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    bool hasHeightForWidth() const override { return true; }
    // Wraps the text at the width minus both paddings. At 150 pixels the text gets 134; a text
    // that takes two lines of, say, 18 pixels then needs 36 + 16 = 52, which is above the 44
    // minimum.
    int heightForWidth(int width) const override
    {
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kPadding), 10000),
                                                        Qt::AlignCenter | Qt::TextWordWrap, text());
        return qMax(kButtonHeight, bounds.height() + 2 * kPadding);
    }
    QSize sizeHint() const override
    {
        const int width = fontMetrics().horizontalAdvance(text()) + 2 * kPadding;
        return {width, heightForWidth(width)};
    }
    /** Words are not broken: a button beside another takes the room of its widest word. */
    QSize minimumSizeHint() const override
    {
        const int width = vld::ui::widestWord(fontMetrics(), text()) + 2 * kPadding;
        return {width, heightForWidth(width)};
    }
    QList<vld::ui::PaintedText> paintedTexts() const override
    {
        return {{text(), font(), QRectF(rect().adjusted(kPadding, kPadding, -kPadding, -kPadding)), Qt::AlignCenter | Qt::TextWordWrap}};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fill;
        // Pressed feedback: a transparent button gets a faint grey wash, and a filled one has its
        // colour darkened.
        if (isDown())
            fill = fill.alpha() == 0 ? QColor(128, 128, 128, 40) : fill.darker(115);
        painter.fillPath(shape(), fill);
        painter.setPen(m_textColor);
        for (const vld::ui::PaintedText &line : paintedTexts())
            vld::ui::drawText(painter, line);
    }

private:
    static constexpr int kPadding = 8;

    // The top edge is always square; each bottom corner is rounded with the card's radius only
    // when its Corner bit is set, so the fill follows the card's outline.
    QPainterPath shape() const
    {
        const QRectF area = rect();
        const qreal r = kCornerRadius;
        QPainterPath path;
        path.moveTo(area.topLeft());
        path.lineTo(area.topRight());
        if (m_corners & BottomRight) {
            path.lineTo(area.right(), area.bottom() - r);
            // Arc from the right side (0 degrees) clockwise through 90 degrees down to the bottom
            // edge, ending r to the left of the corner.
            path.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        } else {
            path.lineTo(area.bottomRight());
        }
        if (m_corners & BottomLeft) {
            path.lineTo(area.left() + r, area.bottom());
            // Arc from the bottom (270 degrees) clockwise to the left side (180 degrees), ending r
            // above the bottom-left corner.
            path.arcTo(QRectF(area.left(), area.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        } else {
            path.lineTo(area.bottomLeft());
        }
        path.closeSubpath();
        return path;
    }

    QColor m_fill;
    QColor m_textColor;
    int m_corners;
};

/** The buttons below the content, with the separator line drawn over their top edge. */
class ButtonRow final : public QWidget
{
public:
    explicit ButtonRow(const QList<QAbstractButton *> &buttons)
        : m_line(new QWidget(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Each button gets stretch 1, so the buttons split the row's width evenly.
        for (QAbstractButton *button : buttons)
            layout->addWidget(button, 1);
        m_line->setAutoFillBackground(true);
        QPalette palette = m_line->palette();
        palette.setColor(QPalette::Window, VLDSurveyColor::baseOpaqueSeparatorColor());
        m_line->setPalette(palette);
    }

    bool hasHeightForWidth() const override { return true; }
    /** The tallest button at the width the row's layout gives it. */
    int heightForWidth(int width) const override { return qMax(kButtonHeight, layout()->heightForWidth(width)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_line->setGeometry(0, 0, width(), 1);
        // The line is created before the buttons join this widget, so they stack above it; raising
        // it here puts it back on top after each resize.
        m_line->raise();
    }

private:
    QWidget *m_line;
};

/** Shrinks `image` and box-blurs it; drawn scaled up again it reads as a strong blur. */
QImage blurred(const QImage &image)
{
    // Shrinks with smooth filtering to at least 1 x 1 and converts to ARGB32, so the pixel reads
    // and writes below work on 32-bit values.
    QImage small = image.scaled(qMax(1, image.width() / kBlurDownscale), qMax(1, image.height() / kBlurDownscale),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    constexpr int radius = 2;
    // Two passes of a 5 x 5 box average; a repeated box blur comes closer to a smooth blur than a
    // single pass.
    for (int pass = 0; pass < 2; ++pass) {
        // A copy to read from, so each average uses the pass's input rather than pixels already
        // overwritten; QImage detaches on the first setPixel.
        const QImage source = small;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    for (int dx = -radius; dx <= radius; ++dx) {
                        // Neighbours beyond the edge are clamped to it, so n is always 25; at x =
                        // 0, column 0 counts three times.
                        const int sx = qBound(0, x + dx, small.width() - 1);
                        const int sy = qBound(0, y + dy, small.height() - 1);
                        const QRgb pixel = source.pixel(sx, sy);
                        r += qRed(pixel);
                        g += qGreen(pixel);
                        b += qBlue(pixel);
                        ++n;
                    }
                }
                // qRgb writes the pixel fully opaque, dropping any transparency of the snapshot.
                small.setPixel(x, y, qRgb(r / n, g / n, b / n));
            }
        }
    }
    return small;
}

/** What a card is announced by: the first text it shows, its title where it has one. */
QString firstText(QWidget *content)
{
    // The content itself comes first when it is a label, then its descendant labels. A null
    // content, or one with only blank labels, gives an empty string.
    QList<QLabel *> labels = content ? content->findChildren<QLabel *>() : QList<QLabel *>();
    if (auto *label = qobject_cast<QLabel *>(content))
        labels.prepend(label);
    for (const QLabel *label : std::as_const(labels)) {
        if (!label->text().trimmed().isEmpty())
            return vld::ui::spokenText(label->text());
    }
    return QString();
}

} // namespace

/** The card: a rounded surface in the card colour with a soft shadow. */
class PopupBase::Card final : public QWidget
{
public:
    using QWidget::QWidget;
    // The card surface colour; with alpha 0, neither the card nor PopupBase's shadow is painted.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (color.alpha() != 0)
            vld::ui::style::paintCard(this, color, QColor(), kCornerRadius);
    }
};

// The popup, a child of the window, holds the card; the card holds the scroll area, whose widget
// is the inset holder, whose layout holds the content view. WA_NoMousePropagation keeps mouse
// events from going on to the window underneath.
PopupBase::PopupBase(QWidget *window, Backdrop backdrop, qreal baseInset)
    : QWidget(window), m_backdrop(backdrop), m_baseInset(baseInset), m_card(new Card(this)),
      m_scroll(new QScrollArea(m_card)), m_insetHolder(new QWidget)
{
    vld::ui::setTag(this, kTag);
    setAttribute(Qt::WA_NoMousePropagation);
    VLDViewExtension::fillParent(this);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(m_scroll);
    // Not a stop of its own for Tab: it scrolls to whichever control inside takes the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    auto *insetLayout = new QVBoxLayout(m_insetHolder);
    // The inset is 20 by default or 0 with zeroLayoutMargin, rounded to whole pixels for the
    // layout margins.
    const int inset = qRound(baseInset);
    insetLayout->setContentsMargins(inset, inset, inset, inset);
    insetLayout->setSpacing(0);
    m_insetHolder->installEventFilter(this);
    m_scroll->setWidget(m_insetHolder);
    // After setWidget, which turns the fill on: the card's own rounded surface must show through.
    m_insetHolder->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 4px 0 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 150); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    cardLayout->addWidget(m_scroll);
}

QWidget *PopupBase::contentContainer() const { return m_card; }
int PopupBase::widthConstraint() const { return m_card->width(); }
int PopupBase::heightConstraint() const { return m_card->height(); }

void PopupBase::setContentView(QWidget *view)
{
    // The same view again only lays the card out anew, so passing the current content resizes the
    // card to it.
    if (view == m_contentView)
        return layoutCard();
    // Deleted through the event loop, so code running inside the old content when this is called
    // can still return into it.
    if (m_contentView)
        m_contentView->deleteLater();
    m_contentView = view;
    if (view) {
        // The inset layout reparents the view into the inset holder, so the popup owns it from
        // here on.
        m_insetHolder->layout()->addWidget(view);
        view->show();
    }
    layoutCard();
}

void PopupBase::setButtonRow(QWidget *row, bool twoButtons)
{
    // The old row is deleted at once, which also takes it out of the card's layout; twoButtons
    // counts only when there is a row.
    delete m_buttonRow;
    m_buttonRow = row;
    m_hasButtonsStack = row && twoButtons;
    if (row)
        m_card->layout()->addWidget(row);
    layoutCard();
}

void PopupBase::setCardColor(const QColor &color)
{
    m_card->color = color;
    m_card->update();
}

void PopupBase::layoutCard()
{
    const QSize window = size();
    if (window.isEmpty())
        return;
    const qreal share = vld::ui::isLandscape(window) ? kLandscapeWidthShare : kPortraitWidthShare;
    const int maxWidth = vld::ui::isTabletSized(window) ? kTabletMaxWidth : kPhoneMaxWidth;
    // Worked example: a 1000 x 700 window is landscape, so 3/5 gives 600. Its short side of 700 is
    // at least 600, making it a tablet, so the cap of 540 wins.
    const int width = qMin(qRound(window.width() * share), maxWidth);

    QLayout *insetLayout = m_insetHolder->layout();
    // The content's height at the card width, insets included; content without height-for-width
    // uses its size hint instead.
    const int contentHeight = insetLayout->hasHeightForWidth() ? insetLayout->totalHeightForWidth(width)
                                                               : insetLayout->totalSizeHint().height();
    const int rowHeight = m_buttonRow ? m_buttonRow->heightForWidth(width) : 0;
    // Fixed, so that the card's layout gives the row exactly that height and the scroll area the
    // rest.
    if (m_buttonRow)
        m_buttonRow->setFixedHeight(rowHeight);
    // Continuing the example: 400 of content plus a 44 row is 444, under the cap of 700 x 3/4 =
    // 525. The card is 444 high with scroll bars off and sits at (230, 128).
    const int height = qMin(contentHeight + rowHeight, int(window.height() * kMaxHeightShare));
    m_scroll->setVerticalScrollBarPolicy(contentHeight + rowHeight > height ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_card->setGeometry((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

void PopupBase::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

bool PopupBase::eventFilter(QObject *watched, QEvent *event)
{
    // Content that changes its size (a label's new text) gets a card of the new size.
    if (watched == m_insetHolder && event->type() == QEvent::LayoutRequest)
        layoutCard();
    return QWidget::eventFilter(watched, event);
}

void PopupBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Dimmed, or blurred without a snapshot, gives a half-opaque black wash. Otherwise the small
    // blurred snapshot is stretched over the whole popup with smooth scaling and tinted dark or
    // light.
    if (m_backdrop == Backdrop::Dimmed || m_blurred.isNull()) {
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_blurred);
        painter.fillRect(rect(), m_backdrop == Backdrop::BlurredDark ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 110));
    }
    if (m_card->color.alpha() == 0)
        return;
    // A soft shadow lifts the card off a light backdrop.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = m_card->geometry();
    // Six rounded rectangles, each 1 pixel wider on every side than the last and 2 pixels lower,
    // at alpha 10. Where they all overlap, next to the card, the shadow is darkest, and it fades
    // outward.
    for (int ring = 1; ring <= 6; ++ring) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(card.adjusted(-ring, -ring + 2, ring, ring + 2), kCornerRadius + ring, kCornerRadius + ring);
    }
}

void PopupBase::mousePressEvent(QMouseEvent *event)
{
    // A tap counts only when both the press and the release fall outside the card, so a drag from
    // the card onto the backdrop does not dismiss it. Accepting keeps the event from the window
    // underneath.
    m_pressedOnBackdrop = !m_card->geometry().contains(event->position().toPoint());
    event->accept();
}

void PopupBase::mouseReleaseEvent(QMouseEvent *event)
{
    const bool onBackdrop = !m_card->geometry().contains(event->position().toPoint());
    if (m_pressedOnBackdrop && onBackdrop && m_dismissOnTap)
        emit backgroundTapped();
    m_pressedOnBackdrop = false;
    event->accept();
}

// ---------------------------------------------------------------------------------------------

VLDPopupManager &VLDPopupManager::shared()
{
    static auto *instance = new VLDPopupManager;
    return *instance;
}

void VLDPopupManager::showPopupWithContentView(QWidget *contentView, const Options &options)
{
    QWidget *window = vld::ui::overlayWindow();
    if (!window) {
        // With no window, the pending clear colour is dropped and the content deleted, since
        // nothing would take ownership of it.
        m_nextCardColor = QColor();
        if (contentView)
            contentView->deleteLater();
        return;
    }
    VLDAlertController::dismissAllAlertController();
    // The card that is up goes at once, so that the new one takes its place without a flicker.
    const bool replacing = !m_container.isNull();
    if (replacing) {
        // Not deleted here: this may run inside a click handler of the card that is up.
        vld::ui::setTag(m_container, 0);
        // Hidden before the window is grabbed below, so the blurred backdrop does not show the old
        // card.
        m_container->hide();
        m_container->deleteLater();
    }
    // Takes the colour set by the clear variant and resets it, so only this card gets it. After
    // showSimpleClearPopupWithContentView it is transparent and no card is drawn; after any other
    // call it is invalid and the theme's card colour is used.
    m_forcedBgColor = std::exchange(m_nextCardColor, QColor());

    PopupBase::Backdrop backdrop = PopupBase::Backdrop::Dimmed;
    QImage blurredWindow;
    if (options.hasBackGround && !VLDPlatform::accessibility().reduceTransparency()) {
        // The grab happens before the new popup exists, so the snapshot holds only the window.
        blurredWindow = blurred(window->grab().toImage());
        backdrop = VLDSurveyUIUtilities::isDark(window) ? PopupBase::Backdrop::BlurredDark : PopupBase::Backdrop::BlurredLight;
    }

    auto *popup = new PopupBase(window, backdrop, options.zeroLayoutMargin ? 0 : kDefaultInset);
    popup->setBlurredBackdrop(blurredWindow);
    popup->setCardColor(m_forcedBgColor.isValid() ? m_forcedBgColor : VLDSurveyColor::base2BackgroundColor());
    popup->setDismissOnBackgroundTap(options.dismissOnBackgroundTap);
    // A tap beside the card, when enabled, closes it through the static dismiss.
    connect(popup, &PopupBase::backgroundTapped, this, [] { dismissPopupView(); });
    popup->setContentView(contentView);
    bool twoButtons = false;
    QWidget *buttonRow = makeButtonRow(options, twoButtons);
    popup->setButtonRow(buttonRow, twoButtons);

    // Stored as copies for onCancel and onConfirm; each show replaces both, even with empty
    // blocks.
    m_cancelBlock = options.cancelBlock;
    m_confirmBlock = options.confirmBlock;
    m_container = popup;
    // Esc does what a tap beside the card does, or what its cancel button does.
    const bool cancels = options.hasButtonStack && !options.cancelText.isEmpty() && !options.hasSingleButton;
    // Tap-to-dismiss wins: with it on, Esc closes the card even when there is a cancel button.
    // With neither, Esc gets no action.
    std::function<void()> onEscape;
    if (options.dismissOnBackgroundTap)
        onEscape = [] { dismissPopupView(); };
    else if (cancels)
        onEscape = [this] { onCancel(); };
    vld::ui::makeKeyboardModal(popup, std::move(onEscape));
    // The card takes the keyboard as it comes up, and a screen reader announces it by its title.
    popup->setFocusPolicy(Qt::StrongFocus);
    vld::ui::makeAccessibleScreen(popup, firstText(contentView));
    popup->show();
    popup->raise();
    popup->setFocus();
    if (!replacing)
        vld::ui::fadeIn(popup, kFadeMsecs);
}

QWidget *VLDPopupManager::makeButtonRow(const Options &options, bool &twoButtons)
{
    QList<QAbstractButton *> buttons;
    // A single button wins over a stack; it spans the whole row, so both bottom corners are
    // rounded.
    if (options.hasSingleButton) {
        const QString text = options.customSingleButtonText.isEmpty() ? vld::ui::text("common_text_ok") : options.customSingleButtonText;
        auto *single = new PopupButton(text, Qt::transparent, VLDSurveyColor::primaryColor(), BottomLeft | BottomRight, true);
        connect(single, &QAbstractButton::clicked, this, &VLDPopupManager::onConfirm);
        buttons << single;
    } else if (options.hasButtonStack) {
        // With both texts, cancel takes the bottom-left corner and confirm the bottom-right; a
        // lone button takes both.
        const bool both = !options.cancelText.isEmpty() && !options.confirmButtonText.isEmpty();
        if (!options.cancelText.isEmpty()) {
            auto *cancel = new PopupButton(options.cancelText, Qt::transparent, VLDSurveyColor::base2TextColor(),
                                           both ? BottomLeft : BottomLeft | BottomRight, false);
            connect(cancel, &QAbstractButton::clicked, this, &VLDPopupManager::onCancel);
            buttons << cancel;
        }
        if (!options.confirmButtonText.isEmpty()) {
            auto *confirm = new PopupButton(options.confirmButtonText, VLDSurveyColor::primaryColor(), Qt::white,
                                            both ? BottomRight : BottomLeft | BottomRight, true);
            connect(confirm, &QAbstractButton::clicked, this, &VLDPopupManager::onConfirm);
            buttons << confirm;
        }
        twoButtons = true;
    }
    if (buttons.isEmpty())
        return nullptr;
    return new ButtonRow(buttons);
}

void VLDPopupManager::showSimplePopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap)
{
    Options options;
    options.hasBackGround = blurredBackground;
    options.dismissOnBackgroundTap = dismissOnBackgroundTap;
    showPopupWithContentView(contentView, options);
}

void VLDPopupManager::showSimpleClearPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap)
{
    m_nextCardColor = QColor(Qt::transparent);
    Options options;
    options.hasBackGround = blurredBackground;
    options.dismissOnBackgroundTap = dismissOnBackgroundTap;
    showPopupWithContentView(contentView, options);
}

void VLDPopupManager::showPopupWithContentView(QWidget *contentView, const QString &singleButtonText, bool blurredBackground,
                                               bool dismissOnBackgroundTap)
{
    showPopupWithContentView(contentView, singleButtonText, Block(), blurredBackground, dismissOnBackgroundTap);
}

void VLDPopupManager::showPopupWithContentView(QWidget *contentView, const QString &singleButtonText, Block buttonBlock,
                                               bool blurredBackground, bool dismissOnBackgroundTap)
{
    Options options;
    options.hasBackGround = blurredBackground;
    options.dismissOnBackgroundTap = dismissOnBackgroundTap;
    options.hasSingleButton = true;
    options.customSingleButtonText = singleButtonText;
    options.confirmBlock = std::move(buttonBlock);
    showPopupWithContentView(contentView, options);
}

void VLDPopupManager::showPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap,
                                               Block cancelBlock, Block confirmBlock)
{
    showPopupWithContentView(contentView, blurredBackground, dismissOnBackgroundTap, std::move(cancelBlock),
                             vld::ui::text("text_confirm"), std::move(confirmBlock));
}

void VLDPopupManager::showPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap,
                                               Block cancelBlock, const QString &confirmButtonText, Block confirmBlock)
{
    Options options;
    options.hasBackGround = blurredBackground;
    options.dismissOnBackgroundTap = dismissOnBackgroundTap;
    options.hasButtonStack = true;
    // The cancel text is always set here, so both buttons show unless confirmButtonText is empty.
    options.cancelText = vld::ui::text("text_cancel");
    options.cancelBlock = std::move(cancelBlock);
    options.confirmButtonText = confirmButtonText;
    options.confirmBlock = std::move(confirmBlock);
    showPopupWithContentView(contentView, options);
}

void VLDPopupManager::updateContentView(QWidget *contentView)
{
    // With no card up, the content is deleted anyway, matching the ownership the card would have
    // taken.
    if (!m_container) {
        if (contentView)
            contentView->deleteLater();
        return;
    }
    m_container->setContentView(contentView);
}

void VLDPopupManager::dismissPopupView()
{
    VLDPopupManager &manager = shared();
    // The blocks are cleared first, so a button pressed during the fade finds no block and only
    // dismisses again.
    manager.m_cancelBlock = nullptr;
    manager.m_confirmBlock = nullptr;
    manager.m_forcedBgColor = QColor();
    QList<QWidget *> closing;
    if (manager.m_container)
        closing << manager.m_container.data();
    // Also closes the first tagged popup in the window when it is not m_container; the check keeps
    // the same popup from fading twice.
    if (QWidget *tagged = vld::ui::viewWithTag(vld::ui::overlayWindow(), PopupBase::kTag); tagged && !closing.contains(tagged))
        closing << tagged;
    // Cleared before the fades, so a card shown meanwhile is not treated as a replacement.
    manager.m_container = nullptr;
    for (QWidget *popup : closing) {
        // Untagged at once: a card shown during the fade must not find this one.
        vld::ui::setTag(popup, 0);
        vld::ui::fadeOutAndDelete(popup, kFadeMsecs);
    }
}

void VLDPopupManager::onCancel()
{
    runButton(m_cancelBlock);
}

void VLDPopupManager::onConfirm()
{
    runButton(m_confirmBlock);
}

void VLDPopupManager::runButton(Block block)
{
    // `block` is a copy: it may show another card, which replaces the stored blocks.
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // Given a block, the card stays up unless the block closes or replaces it; without one, the
    // card closes.
    if (block)
        block();
    else
        dismissPopupView();
}
