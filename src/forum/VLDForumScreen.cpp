#include "VLDForumScreen.h"

#include "VLDForumWidgets.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDModalKeyboard.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"
#include "ui/VLDViewExtension.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBarHeight = 52;
constexpr int kLargeTitleInset = 16;
constexpr int kLargeTitlePoints = 32;
constexpr int kMovedTitlePoints = 22;
// A touch target: the slots are no narrower, and otherwise only as wide as their buttons need.
constexpr int kSideWidth = 44;

/** The stack a presented forum screen lives on; it covers the host's window. */
class VLDForumNavigationController final : public QStackedWidget
{
public:
    explicit VLDForumNavigationController(QWidget *window)
        : QStackedWidget(window)
    {
        setObjectName(QStringLiteral("VLDForumNavigationController"));
        setFocusPolicy(Qt::StrongFocus);
        vld::ui::makeAccessibleScreen(this, vld::ui::text("text_forum"));
        // The forum keeps the keyboard while it shows. Esc ends editing first, as the keyboard's
        // "done" does; then it does what the top screen's back or close button does.
        vld::ui::makeKeyboardModal(this, [this] {
            QWidget *focus = QApplication::focusWidget();
            if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)) {
                focus->clearFocus();
                return;
            }
            if (auto *top = qobject_cast<VLDForumScreen *>(currentWidget()))
                top->dismiss();
        });
    }
};

/**
 * The navigation bar draws a hairline at its bottom. Its button slots on either side of the title
 * are as wide as the wider one needs, kSideWidth at least, so that the title stays centred: text
 * buttons grow with the desktop's text size.
 */
class NavigationBar final : public QWidget
{
public:
    QWidget *left = nullptr;
    QWidget *right = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), VLDSurveyColor::baseOpaqueSeparatorColor());
    }

    bool event(QEvent *event) override
    {
        // Buttons that show or change ask for a new layout; the slots follow them.
        if (event->type() == QEvent::LayoutRequest && left && right) {
            const int side = std::max({kSideWidth, left->layout()->sizeHint().width(), right->layout()->sizeHint().width()});
            left->setFixedWidth(side);
            right->setFixedWidth(side);
        }
        return QWidget::event(event);
    }
};

/** The middle of the bar; tells its screen when its width changes. */
class TitleBox final : public QWidget
{
public:
    explicit TitleBox(std::function<void()> resized) : m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

QStackedWidget *stackOf(QWidget *screen)
{
    return qobject_cast<QStackedWidget *>(screen->parentWidget());
}

bool isPushed(QWidget *screen)
{
    QStackedWidget *stack = stackOf(screen);
    return stack && stack->indexOf(screen) > 0;
}

} // namespace

VLDForumScreen::VLDForumScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *bar = new NavigationBar;
    m_bar = bar;
    m_bar->setFixedHeight(kBarHeight);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->setSpacing(4);

    auto *left = new QWidget;
    left->setFixedWidth(kSideWidth);
    m_left = new QHBoxLayout(left);
    m_left->setContentsMargins(0, 0, 0, 0);
    m_left->setSpacing(0);
    m_left->addStretch(1);

    m_title = new vld::forum::VLDElidedLabel;
    vld::ui::setPointSize(m_title, 17, QFont::DemiBold);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, VLDSurveyColor::baseTextColor());
    m_title->setPalette(titlePalette);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A screen's title is never cut: one too long for the bar moves below it (placeTitle).
    m_title->setProperty("vldElided", false);
    m_titleBox = new TitleBox([this] { placeTitle(); });
    m_titleRow = new QHBoxLayout(m_titleBox);
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->setSpacing(8);
    m_titleRow->addWidget(m_title, 1);

    auto *right = new QWidget;
    right->setFixedWidth(kSideWidth);
    m_right = new QHBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_right->setSpacing(0);
    m_right->addStretch(1);

    barLayout->addWidget(left);
    barLayout->addWidget(m_titleBox, 1);
    barLayout->addWidget(right);
    bar->left = left;
    bar->right = right;

    m_largeTitle = vld::forum::label(QString(), kLargeTitlePoints, QFont::Bold, VLDSurveyColor::baseTextColor());
    m_largeTitle->setContentsMargins(kLargeTitleInset, 4, kLargeTitleInset, 4);
    m_largeTitle->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_largeTitle);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    layout->addLayout(m_content, 1);
}

void VLDForumScreen::present(QWidget *window)
{
    if (!window)
        window = vld::ui::overlayWindow();
    if (!window) {
        deleteLater();
        return;
    }
    // The first screen of a stack has no back button: it needs a way out of its own.
    if (m_left->count() <= 1)
        addCloseButton();
    auto *stack = new VLDForumNavigationController(window);
    stack->addWidget(this);
    VLDViewExtension::fillParent(stack);
    stack->show();
    stack->raise();
    stack->setFocus();
}

void VLDForumScreen::pushScreen(VLDForumScreen *screen)
{
    QStackedWidget *stack = stackOf(this);
    if (!stack) {
        presentScreen(screen);
        return;
    }
    stack->addWidget(screen);
    stack->setCurrentWidget(screen);
    screen->addBackButton();
}

void VLDForumScreen::presentScreen(VLDForumScreen *screen)
{
    screen->present(window());
}

void VLDForumScreen::dismiss()
{
    QStackedWidget *stack = stackOf(this);
    if (isPushed(this)) {
        const int below = stack->indexOf(this) - 1;
        stack->setCurrentIndex(below);
        stack->removeWidget(this);
        deleteLater();
        return;
    }
    // A presented stack goes as a whole; a screen the host put into a stack of its own leaves it.
    if (auto *own = dynamic_cast<VLDForumNavigationController *>(stack)) {
        own->hide();
        own->deleteLater();
        return;
    }
    if (stack)
        stack->removeWidget(this);
    hide();
    deleteLater();
}

QString VLDForumScreen::title() const
{
    return m_title->text();
}

void VLDForumScreen::setTitle(const QString &title, bool large)
{
    m_title->setText(title);
    m_largeTitle->setText(title);
    m_titleLarge = large;
    // A bar title that moves for want of room stays closer to the bar's size than a large title.
    vld::ui::setPointSize(m_largeTitle, large ? kLargeTitlePoints : kMovedTitlePoints, QFont::Bold);
    placeTitle();
}

void VLDForumScreen::placeTitle()
{
    const int accessory = m_titleAccessory ? m_titleAccessory->sizeHint().width() + m_titleRow->spacing() : 0;
    const int room = m_titleBox->width() - accessory;
    const bool fits = m_title->fontMetrics().horizontalAdvance(m_title->text()) <= room;
    // A large title stands below the bar; the bar keeps only the buttons.
    const bool below = m_titleLarge || !fits;
    m_largeTitle->setVisible(below && !m_title->text().isEmpty());
    m_title->setVisible(!below);
}

void VLDForumScreen::setTitleAccessory(QWidget *accessory)
{
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_titleRow->addWidget(accessory, 0, Qt::AlignVCenter);
    m_titleRow->addStretch(0);
    m_titleAccessory = accessory;
    placeTitle();
}

void VLDForumScreen::resizeEvent(QResizeEvent *event)
{
    // The large title starts where the lists' centred column does.
    const int column = vld::ui::style::columnInset(width());
    m_largeTitle->setContentsMargins(kLargeTitleInset + column, 4, kLargeTitleInset + column, 4);
    QWidget::resizeEvent(event);
}

void VLDForumScreen::addLeftButton(QToolButton *button)
{
    m_left->insertWidget(m_left->count() - 1, button);
}

void VLDForumScreen::addRightButton(QWidget *button)
{
    m_right->addWidget(button);
}

QToolButton *VLDForumScreen::addCloseButton()
{
    // Presenting adds one to a screen without a way out; a screen that builds late may add its own.
    if (auto *existing = m_bar->findChild<QToolButton *>(QStringLiteral("closeButton")))
        return existing;
    QToolButton *close = vld::forum::iconButton(QStringLiteral("xmark.circle.fill"), vld::ui::text("text_close"),
                                                     VLDSurveyColor::base2GrayColor(), 28);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QToolButton::clicked, this, &VLDForumScreen::dismiss);
    addLeftButton(close);
    return close;
}

void VLDForumScreen::addBackButton()
{
    QToolButton *back = vld::forum::iconButton(QStringLiteral("ic_back"), vld::ui::text("text_back"), VLDSurveyColor::primaryColor(), 22);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, &VLDForumScreen::dismiss);
    m_left->insertWidget(0, back);
}

void VLDForumScreen::applyAppearance(const QColor &background)
{
    vld::forum::applyScreenPalette(this, background);
}
