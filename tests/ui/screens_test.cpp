// Draws every overlay of the toolkit on a host window, light and dark, phone and tablet sized,
// and writes the pictures to the screens folder (VLD_SCREENS_DIR, else <build>/screens/ui) for
// people to look at.
#include "UiTestSupport.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDFullScreenImageView.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vld::test;

namespace {

// One parameter value: the appearance and the window size to draw in.
struct Screen
{
    bool dark;
    QSize size;
};

QString screensFolder()
{
    // The environment variable takes precedence over the build-time default folder.
    const QString folder = qEnvironmentVariableIsSet("VLD_SCREENS_DIR") ? qEnvironmentVariable("VLD_SCREENS_DIR")
                                                                         : QStringLiteral(VLD_DEFAULT_SCREENS_DIR);
    // mkpath creates any missing parent folders; its result is not checked.
    QDir().mkpath(folder);
    return folder;
}

// Builds a word-wrapped label at the given point size and weight, with its colour set through the
// WindowText palette role.
QLabel *label(const QString &text, int points, int weight, const QColor &color)
{
    auto *view = new QLabel(text);
    view->setWordWrap(true);
    vld::ui::setPointSize(view, points, weight);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    return view;
}

/** An invitation like the intercept's: a title and a description. */
QWidget *invitation()
{
    // A vertical stack that fills its width, with 16 between the title and the description.
    auto *stack = new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, 16, VLDStackView::Distribution::Fill);
    stack->addArrangedSubview(label(QStringLiteral("Help us improve the app"), 18, QFont::DemiBold, VLDSurveyColor::baseTextColor()));
    stack->addArrangedSubview(label(QStringLiteral("Would you take part in a 15-minute video interview with our research team? "
                                                   "You will receive a voucher as a thank-you."),
                                    15, QFont::Normal, VLDSurveyColor::baseTextColor()));
    return stack;
}

// Builds a heading followed by three rows, each made of a bullet and a task text.
QWidget *taskList()
{
    auto *stack = new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, 8, VLDStackView::Distribution::Fill);
    stack->addArrangedSubview(label(QStringLiteral("Please follow these tasks"), 18, QFont::Medium, VLDSurveyColor::baseTextColor()));
    for (const char *task : {"Open the product list", "Add any product to the basket", "Go to the checkout and stop there"}) {
        auto *row = new VLDStackView(VLDStackView::Alignment::Leading, VLDStackView::Axis::Horizontal, 4, VLDStackView::Distribution::Fill);
        QLabel *bullet = label(QStringLiteral("•"), 15, QFont::Medium, VLDSurveyColor::baseTextColor());
        // The Maximum horizontal policy keeps the bullet at its hinted width so the task text
        // takes the rest of the row.
        bullet->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addArrangedSubview(bullet);
        row->addArrangedSubview(label(QString::fromLatin1(task), 15, QFont::Medium, VLDSurveyColor::baseTextColor()));
        stack->addArrangedSubview(row);
    }
    return stack;
}

// Builds a centred percentage above a thin 120 by 3 bar, inside 24 of margin with 20 between them.
QWidget *progress()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    QLabel *percent = label(QStringLiteral("42%"), 18, QFont::Medium, VLDSurveyColor::baseTextColor());
    percent->setAlignment(Qt::AlignCenter);
    layout->addWidget(percent);
    auto *bar = new QProgressBar;
    bar->setRange(0, 100);
    bar->setValue(42);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 3);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    return content;
}

/** Content that brings its own rounded surface, for the card-less variant. */
class Badge final : public QWidget
{
public:
    // The fixed hint of 240 by 180 is what the card-less popup has to size this content.
    QSize sizeHint() const override { return {240, 180}; }

protected:
    // Paints an indigo rounded rectangle with radius 24, a 72-pixel white checkmark centred 16
    // above the middle, and a bold title 18 up from the bottom.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::baseIndigoColor());
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
        QRect glyph(0, 0, 72, 72);
        glyph.moveCenter(rect().center() - QPoint(0, 16));
        // Passing the device pixel ratio renders the picture at the screen's real resolution.
        painter.drawPixmap(glyph, VLDImages::pixmap(QStringLiteral("checkmark.circle"), glyph.size(), Qt::white, devicePixelRatioF()));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(17);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect().adjusted(0, 0, 0, -18), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Thank you!"));
    }
};

/** Every picture with its name, on the window's surface. */
QWidget *iconSheet(int columns)
{
    auto *sheet = new QWidget;
    auto *layout = new QGridLayout(sheet);
    layout->setSpacing(6);
    const QStringList names = VLDImages::names();
    for (int index = 0; index < names.size(); ++index) {
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(2);
        auto *picture = new QLabel;
        QColor background = VLDSurveyColor::base2BackgroundColor();
        // Pictures whose names contain "white" get a dark grey cell instead of the card colour.
        const bool white = names[index].contains(QLatin1String("white"));
        picture->setPixmap(VLDImages::pixmap(names[index], QSize(28, 28), VLDSurveyColor::primaryColor(), 1.0));
        picture->setAlignment(Qt::AlignCenter);
        picture->setAutoFillBackground(true);
        QPalette palette = picture->palette();
        palette.setColor(QPalette::Window, white ? QColor(0x3A, 0x3A, 0x3C) : background);
        picture->setPalette(palette);
        picture->setFixedHeight(40);
        cellLayout->addWidget(picture);
        QLabel *name = label(names[index], 8, QFont::Normal, VLDSurveyColor::base2TextColor());
        name->setAlignment(Qt::AlignCenter);
        cellLayout->addWidget(name);
        // Cells fill row by row; with 2 columns, index 5 goes to row 2, column 1.
        layout->addWidget(cell, index / columns, index % columns);
    }
    return sheet;
}

// Each test runs once for every Screen value listed in the instantiation below.
class ScreensTest : public UiTest, public ::testing::WithParamInterface<Screen>
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        showWindow(GetParam().size, GetParam().dark);
        // The prefix takes the form <folder>/390x844_dark_, and each capture adds its own name and
        // .png to it.
        m_prefix = QStringLiteral("%1/%2x%3_%4_").arg(screensFolder()).arg(GetParam().size.width()).arg(GetParam().size.height())
                       .arg(GetParam().dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }

    // Settles pending work, grabs the window and saves it. A failing ASSERT here ends only this
    // helper, so the test goes on to its next capture.
    void capture(const QString &name)
    {
        settle();
        const QImage image = window->grab().toImage();
        // The grabbed image is in device pixels, so the expected size is the window size times the
        // ratio.
        ASSERT_EQ(image.size(), GetParam().size * image.devicePixelRatio());
        ASSERT_TRUE(image.save(m_prefix + name + QStringLiteral(".png"))) << name.toStdString();
    }

    QString m_prefix;
};

TEST_P(ScreensTest, PopupVariants)
{
    // Each show replaces the card before it, so every capture below shows exactly one card.
    auto &popups = VLDPopupManager::shared();
    popups.showSimplePopupWithContentView(invitation(), false, true);
    capture(QStringLiteral("popup_simple"));
    popups.showSimplePopupWithContentView(invitation(), true, true);
    capture(QStringLiteral("popup_simple_blurred"));
    popups.showSimpleClearPopupWithContentView(new Badge, true, true);
    capture(QStringLiteral("popup_clear"));
    popups.showPopupWithContentView(label(QStringLiteral("Your answers were sent. Thank you for your time!"), 16, QFont::Normal,
                                          VLDSurveyColor::baseTextColor()),
                                    QString(), false, false);
    capture(QStringLiteral("popup_single_button"));
    // An empty block keeps the single-button card open while its title is drawn.
    popups.showPopupWithContentView(progress(), QStringLiteral("Hide"), [] {}, true, false);
    capture(QStringLiteral("popup_single_button_block"));
    popups.showPopupWithContentView(invitation(), false, false, nullptr, nullptr);
    capture(QStringLiteral("popup_two_buttons"));
    // This form takes a cancel block, a custom confirm title and a confirm block.
    popups.showPopupWithContentView(taskList(), true, false, nullptr,
                                    QStringLiteral("Start the screen recording and begin the tasks now"), nullptr);
    capture(QStringLiteral("popup_two_buttons_custom"));
    VLDPopupManager::Options flush;
    flush.zeroLayoutMargin = true;
    flush.hasButtonStack = true;
    flush.cancelText = QStringLiteral("Not interested");
    flush.confirmButtonText = QStringLiteral("I'm in!");
    popups.showPopupWithContentView(progress(), flush);
    capture(QStringLiteral("popup_zero_margin"));
    // Forty lines of text make the content taller than the three-quarter cap, so the capped card
    // is what gets captured.
    auto *tall = new QWidget;
    auto *tallLayout = new QVBoxLayout(tall);
    for (int line = 1; line <= 40; ++line)
        tallLayout->addWidget(label(QStringLiteral("Line %1 of a long consent text").arg(line), 15, QFont::Normal, VLDSurveyColor::baseTextColor()));
    popups.showPopupWithContentView(tall, false, false, nullptr, nullptr);
    capture(QStringLiteral("popup_too_tall"));
    // The last card is closed so the next test starts with an empty window.
    VLDPopupManager::dismissPopupView();
    settle();
}

TEST_P(ScreensTest, HelpersAndIcons)
{
    VLDSurveyUIUtilities::showToastMessage(QStringLiteral("Copied to clipboard"), 30);
    capture(QStringLiteral("toast"));
    VLDSurveyUIUtilities::showToastMessage(
        QStringLiteral("That answer is not valid. Please enter a number between 1 and 10 and try once more."), 30);
    capture(QStringLiteral("toast_long"));
    // Toasts are found by their object name and deleted so they do not show in the captures that
    // follow.
    for (QWidget *toast : window->findChildren<QWidget *>(QStringLiteral("vld_toast")))
        delete toast;

    NotificationManager::showLoadingSpinner();
    capture(QStringLiteral("spinner"));
    NotificationManager::hideLoadingSpinner();

    VLDSurveyUIUtilities::showURLOpeningOptionExternal(QUrl(QStringLiteral("https://example.com/privacy-policy?lang=en")), true);
    capture(QStringLiteral("link_sheet"));
    VLDAlertController::dismissAllAlertController();

    auto *alert = new VLDAlertController(QString(), QStringLiteral("Please enter your contact information"));
    // Each field gives a placeholder, a keyboard type and initial text.
    alert->addTextField({QStringLiteral("Phone number"), VLDAlertController::KeyboardType::PhonePad, QString()});
    alert->addTextField({QStringLiteral("Email address"), VLDAlertController::KeyboardType::EmailAddress, QStringLiteral("ann@example.com")});
    alert->addAction(QStringLiteral("Confirm"), VLDAlertController::ActionStyle::Default);
    alert->addAction(QStringLiteral("Cancel"), VLDAlertController::ActionStyle::Cancel);
    alert->present();
    capture(QStringLiteral("alert_fields"));
    VLDAlertController::dismissAllAlertController();

    // The temporary folder and the photo inside it are removed when the test ends.
    QTemporaryDir folder;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(0x7A, 0xC6, 0xF5));
    QPainter painter(&photo);
    painter.setBrush(QColor(0x69, 0xC3, 0x66));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(320, 620), 420, 300);
    // The painter is ended before the image is saved, so the saved file contains the finished
    // drawing.
    painter.end();
    photo.save(folder.filePath(QStringLiteral("photo.png")));
    VLDSurveyUIUtilities::showFullScreenImageURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("photo.png"))));
    // The wait lasts until the full-screen view has finished loading the file, so the capture
    // shows the photo.
    waitUntil([&] { return !window->findChild<VLDFullScreenImageView *>()->isLoading(); });
    capture(QStringLiteral("full_screen_image"));
    window->findChild<VLDFullScreenImageView *>()->dismiss();

    // Windows narrower than 600 get a sheet with 2 columns; wider ones get 4.
    VLDPopupManager::shared().showSimplePopupWithContentView(iconSheet(GetParam().size.width() < 600 ? 2 : 4), false, true);
    capture(QStringLiteral("icons"));
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreensTest,
                         ::testing::Values(Screen{false, {390, 844}}, Screen{true, {390, 844}}, Screen{false, {1024, 1366}},
                                           Screen{true, {1024, 1366}}, Screen{false, {844, 390}}, Screen{true, {844, 390}}),
                         [](const ::testing::TestParamInfo<Screen> &screen) {
                             // The generated test names match the file prefixes, for example
                             // 390x844_dark.
                             return QStringLiteral("%1x%2_%3")
                                 .arg(screen.param.size.width())
                                 .arg(screen.param.size.height())
                                 .arg(screen.param.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .toStdString();
                         });

} // namespace
