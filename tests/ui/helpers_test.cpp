// Toast, link sheet, alert with fields, spinner, full-screen image, haptics, icons and texts.
#include "UiTestSupport.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDFullScreenImageView.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace vld::test;

namespace {

/** Receives the addresses the SDK hands to the system instead of opening a browser. */
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Registering this object for http, https and mailto makes QDesktopServices::openUrl call
    // open() instead of starting a browser or mail program.
    UrlCatcher()
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are removed so that none is left pointing at a destroyed catcher.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    // The slot's name must match the "open" passed to setUrlHandler, which finds it by name.
    void open(const QUrl &url) { opened << url; }
};

class HelpersTest : public UiTest
{
protected:
    // The first alert under the window, or null when none is shown.
    VLDAlertController *shownAlert() const { return window->findChild<VLDAlertController *>(); }

    // Finds the button by its visible text. It returns null when none matches and assumes an alert
    // is shown.
    QAbstractButton *alertButton(const QString &text) const
    {
        for (QAbstractButton *button : shownAlert()->actionButtons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Toasts are found by the object name "vld_toast". Only visible ones count, and each is read
    // through its first QLabel.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QWidget *toast : window->findChildren<QWidget *>(QStringLiteral("vld_toast"))) {
            if (toast->isVisible())
                texts << toast->findChild<QLabel *>()->text();
        }
        return texts;
    }
};

TEST_F(HelpersTest, ToastShowsForItsDurationThenCallsTheCompletion)
{
    int completed = 0;
    // The toast lasts 0.3 s. Its text is visible at once, but the completion runs only after that
    // time.
    VLDSurveyUIUtilities::showToastMessage(QStringLiteral("Saved"), 0.3, [&] { ++completed; });
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Saved")});
    EXPECT_EQ(completed, 0);
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    // Settling lets the toast fade out, and the completion does not run a second time.
    settle();
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_EQ(completed, 1);
}

TEST_F(HelpersTest, ToastCompletionRunsEvenWithoutAWindow)
{
    // With no host window the toast cannot be shown, but the completion must still run.
    window.reset();
    bool completed = false;
    VLDSurveyUIUtilities::showToastMessage(QStringLiteral("Nobody sees this"), 0, [&] { completed = true; });
    EXPECT_TRUE(waitUntil([&] { return completed; }));
}

TEST_F(HelpersTest, LinkSheetOffersCopyOpenAndCancel)
{
    UrlCatcher catcher;
    const QUrl link(QStringLiteral("https://example.com/terms"));
    // With false, the sheet offers copy, open in-app and cancel, in that order.
    VLDSurveyUIUtilities::showURLOpeningOptionExternal(link, false);
    ASSERT_NE(shownAlert(), nullptr);
    QStringList texts;
    for (QAbstractButton *button : shownAlert()->actionButtons())
        texts << button->text();
    EXPECT_EQ(texts, (QStringList{vld::ui::text("text_copy_url"), vld::ui::text("text_open"), vld::ui::text("text_cancel")}));

    QTest::mouseClick(alertButton(vld::ui::text("text_copy_url")), Qt::LeftButton);
    // Copy puts the URL's string on the clipboard and confirms it with a toast.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link.toString());
    EXPECT_EQ(toastTexts(), QStringList{vld::ui::text("text_copied_to_clipboard")});
    settle();

    // With true, the open button reads text_open_external_browser instead of text_open.
    VLDSurveyUIUtilities::showURLOpeningOptionExternal(link, true);
    QTest::mouseClick(alertButton(vld::ui::text("text_open_external_browser")), Qt::LeftButton);
    settle();
    VLDSurveyUIUtilities::showURLOpeningOptionExternal(QUrl(QStringLiteral("mailto:team@example.com")), false);
    QTest::mouseClick(alertButton(vld::ui::text("text_open")), Qt::LeftButton);
    settle();
    VLDSurveyUIUtilities::showURLOpeningOptionExternal(link, false);
    // Cancel closes the sheet without opening anything.
    QTest::mouseClick(alertButton(vld::ui::text("text_cancel")), Qt::LeftButton);
    settle();

    // Exactly two addresses were opened, so neither copy nor cancel opened one.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{link, QUrl(QStringLiteral("mailto:team@example.com"))}));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(HelpersTest, AlertFieldsHandTheirTextsToTheChosenButton)
{
    QStringList received;
    bool cancelled = false;
    auto *alert = new VLDAlertController(QString(), QStringLiteral("Please enter your details"));
    // A phone-pad field prefilled with "+44"; the second field is an empty email field.
    alert->addTextField({QStringLiteral("Phone number"), VLDAlertController::KeyboardType::PhonePad, QStringLiteral("+44")});
    alert->addTextField({QStringLiteral("Email address"), VLDAlertController::KeyboardType::EmailAddress, QString()});
    alert->addAction(QStringLiteral("Confirm"), VLDAlertController::ActionStyle::Default, [&](const QStringList &texts) { received = texts; });
    alert->addAction(QStringLiteral("Cancel"), VLDAlertController::ActionStyle::Cancel, [&](const QStringList &) { cancelled = true; });
    alert->present();

    const QList<QLineEdit *> fields = alert->textFields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->placeholderText(), QStringLiteral("Phone number"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("+44"));
    // Typing " 20x7946" drops the letter, so the field reads "+44 207946".
    QTest::keyClicks(fields[0], QStringLiteral(" 20x7946"));
    QTest::keyClicks(fields[1], QStringLiteral("ann@example.com"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("+44 207946")) << "a phone field refuses letters";

    // Return in a field chooses the Default action, which receives the texts of all fields in
    // order, while Cancel's handler does not run.
    QTest::keyClick(fields[1], Qt::Key_Return);
    settle();
    EXPECT_EQ(received, (QStringList{QStringLiteral("+44 207946"), QStringLiteral("ann@example.com")}));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(HelpersTest, DismissingAllAlertsRunsNoHandler)
{
    bool ran = false;
    auto *alert = new VLDAlertController(QStringLiteral("Title"));
    alert->addAction(QStringLiteral("OK"), VLDAlertController::ActionStyle::Default, [&](const QStringList &) { ran = true; });
    alert->present();
    // Dismissing every alert closes this one without calling any action's handler.
    VLDAlertController::dismissAllAlertController();
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_FALSE(ran);
}

TEST_F(HelpersTest, SpinnerCoversTheWindowOnceUntilHidden)
{
    NotificationManager::showLoadingSpinner();
    // A second show must not add a second spinner; one cover and one indicator remain.
    NotificationManager::showLoadingSpinner();
    QWidget *spinner = vld::ui::viewWithTag(window.get(), NotificationManager::kSpinnerTag);
    ASSERT_NE(spinner, nullptr);
    // The cover fills the whole window and its indicator animates until hidden.
    EXPECT_EQ(spinner->geometry(), window->rect());
    EXPECT_EQ(window->findChildren<VLDActivityIndicator *>().size(), 1);
    EXPECT_TRUE(window->findChild<VLDActivityIndicator *>()->isAnimating());

    NotificationManager::hideLoadingSpinner();
    settle();
    EXPECT_EQ(vld::ui::viewWithTag(window.get(), NotificationManager::kSpinnerTag), nullptr);
}

TEST_F(HelpersTest, FullScreenImageLoadsFitsAndCloses)
{
    QTemporaryDir folder;
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x57, 0x5A, 0xCF));
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    // A 400 x 200 PNG is written to a temporary folder, which is removed when the test ends.
    ASSERT_TRUE(picture.save(path));

    VLDSurveyUIUtilities::showFullScreenImageURL(QUrl::fromLocalFile(path));
    auto *view = window->findChild<VLDFullScreenImageView *>();
    ASSERT_NE(view, nullptr);
    // The viewer covers the window at once, before loading has finished.
    EXPECT_EQ(view->geometry(), window->rect());
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // The loaded image keeps its own size; fitting it to the window does not change the stored
    // image.
    EXPECT_EQ(view->image().size(), QSize(400, 200));

    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->findChild<VLDFullScreenImageView *>(), nullptr);
}

TEST_F(HelpersTest, FullScreenImageThatFailsToLoadStillCloses)
{
    // A path that does not exist ends loading with a null image, and the viewer stays open until
    // closed.
    VLDSurveyUIUtilities::showFullScreenImageURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.png")));
    auto *view = window->findChild<VLDFullScreenImageView *>();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    EXPECT_TRUE(view->image().isNull());
    // Esc closes the viewer as the close button does.
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    EXPECT_EQ(window->findChild<VLDFullScreenImageView *>(), nullptr);
}

TEST_F(HelpersTest, EachImpactKeepsItsOwnStyle)
{
    auto &feedback = VLDCommonFeedbackManager::shared();
    feedback.lightImpackFeedback();
    feedback.mediumImpackFeedback();
    feedback.heavyImpackFeedback();
    feedback.selectionFeedback();
    feedback.lightImpackFeedback();
    using P = TestHaptics::Played;
    // Light plays Soft, medium plays Rigid and heavy plays Heavy; each call plays exactly one
    // haptic.
    EXPECT_EQ(haptics.played, (std::vector{P::Soft, P::Rigid, P::Heavy, P::Selection, P::Soft}));
}

TEST_F(HelpersTest, EveryNamedPictureDrawsAndColouredNamesKeepTheirColour)
{
    for (const QString &name : VLDImages::names()) {
        const QImage image = VLDImages::pixmap(name, QSize(24, 24), QColor(0, 0, 255)).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 200;
        }
        EXPECT_GT(opaque, 20) << name.toStdString();
        EXPECT_FALSE(VLDImages::named(name).isNull()) << name.toStdString();
    }
    EXPECT_TRUE(VLDImages::named(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(VLDImages::contains(QStringLiteral("checkmark.circle")));
    EXPECT_TRUE(VLDImages::contains(QStringLiteral("ic_back")));

    // A name ending in _white stays white whatever tint is passed.
    const QImage white = VLDImages::pixmap(QStringLiteral("ic_menu_close_white"), QSize(24, 24), QColor(0, 0, 255)).toImage();
    EXPECT_EQ(white.pixelColor(12, 12).rgb(), QColor(Qt::white).rgb());
    const QImage tinted = VLDImages::pixmap(QStringLiteral("star.fill"), QSize(24, 24), QColor(0, 0, 255)).toImage();
    // A symbol such as star.fill takes the passed tint, checked near its centre.
    EXPECT_EQ(tinted.pixelColor(12, 13).rgb(), QColor(0, 0, 255).rgb());
}

TEST_F(HelpersTest, EveryKeyTheToolkitShowsHasText)
{
    for (const char *key : {"common_text_ok", "text_cancel", "text_confirm", "text_copy_url", "text_copied_to_clipboard",
                            "text_open", "text_open_external_browser"}) {
        const QString text = vld::ui::text(key);
        EXPECT_FALSE(text.isEmpty()) << key;
        // A text equal to its own key means no text was found, so the lookup counts as failed even
        // though it is not empty.
        EXPECT_NE(text, QString::fromLatin1(key)) << key;
    }
}

} // namespace

#include "helpers_test.moc"
