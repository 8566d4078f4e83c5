/*
 * Runs the intercept flow through one shared object. showIntercept stores the intercept JSON,
 * clears earlier contact entries and any held recording, and shows an invitation card. Confirming
 * the card branches on the intercept's "type". A "contact" intercept goes to the contact-entry
 * alert. A "recording" intercept shows a task list, then the screen recorder, whose finished movie
 * is retained before the same contact step follows. Valid entries are shown again for
 * confirmation, and processRecruitResult then sends the record. Without a movie it posts
 * "setInterceptResult" itself; with one it hands the movie to VLDInterceptUpload and shows the
 * first try's progress. m_intercept, the contact fields and m_recordingFile are read by every
 * step, so a new showIntercept resets them first.
 */
#include "VLDInterceptManager.h"

#include "VLDInterceptUpload.h"

#include "network/VLDNetworkManager.h"
#include "recording/VLDScreenRecordManager.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <utility>

namespace {

const Json &options(const Json &intercept)
{
    // Every option lookup below goes through here, so the phone and email flags, the task list and
    // the length limit all come from the intercept's "options" object.
    return vld::json::member(intercept, "options");
}

/**
 * A value the participant typed, on a line of its own after a bullet. An address has no spaces to
 * wrap at, so it may break after its "@" and its dots instead of running past a narrow card.
 */
QWidget *bulletRow(const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top-aligned so the bullet stays beside the first line when the value wraps.
    layout->addWidget(vld::ui::label(QStringLiteral("•"), 16, QFont::Normal, VLDSurveyColor::base2TextColor()), 0, Qt::AlignTop);
    QString breakable = value;
    static const QRegularExpression breakAfter(QStringLiteral("([@._-])"));
    breakable.replace(breakAfter, QStringLiteral("\\1\u200B"));
    QLabel *text = vld::ui::label(breakable, 18, QFont::DemiBold, VLDSurveyColor::baseTextColor());
    // A screen reader gets the value as typed, without the inserted zero-width spaces.
    text->setAccessibleName(value);
    layout->addWidget(text, 1);
    return row;
}

void registerWithTheFacade()
{
    VLDSDK::shared().taskPresenters().showIntercept = [](const Json &intercept) {
        // Intercepts opened through the facade pass an empty completion.
        VLDInterceptManager::shared().showIntercept(intercept, [] {});
    };
}

} // namespace

// The facade shows intercepts through this manager as soon as the SDK is loaded.
Q_COREAPP_STARTUP_FUNCTION(registerWithTheFacade)

VLDInterceptManager &VLDInterceptManager::shared()
{
    // Allocated once and not destroyed at exit, so the this pointers captured by popup, alert,
    // recorder and network callbacks keep pointing at a live object.
    static auto *instance = new VLDInterceptManager;
    return *instance;
}

void VLDInterceptManager::showIntercept(const Json &intercept, std::function<void()> completion)
{
    m_intercept = intercept;
    m_interceptBlock = std::move(completion);
    // Earlier entries are cleared because the contact alert pre-fills its fields from these
    // members.
    m_email.clear();
    m_phoneNumber.clear();
    // Any movie still held from an earlier flow is released before the new flow can record
    // another.
    dropRecording();
    VLDPopupManager::Options look;
    look.hasButtonStack = true;
    look.cancelText = vld::ui::text("text_not_interested");
    look.cancelBlock = [this] { onCancelButton(); };
    look.confirmButtonText = vld::ui::text("ios_text_intercept_i_in");
    look.confirmBlock = [this] { onConfirmButton(); };
    VLDPopupManager::shared().showPopupWithContentView(buildInterceptView(), look);
}

QWidget *VLDInterceptManager::buildInterceptView() const
{
    auto *container = new QWidget;
    auto *stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(vld::ui::label(vld::json::string(m_intercept, "title"), 18, QFont::DemiBold, VLDSurveyColor::baseTextColor()));
    const QString text = vld::json::string(m_intercept, "desc");
    // Without a description the card shows the title alone.
    if (text.isEmpty())
        return container;
    QLabel *description = vld::ui::label(QString(), 15, QFont::Normal, VLDSurveyColor::baseTextColor());
    description->setTextFormat(Qt::RichText);
    // The description is HTML-escaped before newlines become <br>, so markup in the text shows
    // literally under rich text. For example "a<b\nc" becomes "a&lt;b<br>c".
    description->setText(QStringLiteral("<div style=\"line-height:130%\">%1</div>")
                             .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    stack->addWidget(description);
    return container;
}

void VLDInterceptManager::onCancelButton()
{
    VLDPopupManager::dismissPopupView();
}

void VLDInterceptManager::onConfirmButton()
{
    // The invitation closes before the next card or alert opens. A type other than "contact" or
    // "recording" just closes it.
    VLDPopupManager::dismissPopupView();
    const QString type = vld::json::string(m_intercept, "type");
    if (type == u"contact")
        handleContactType();
    else if (type == u"recording")
        handleScreenRecordingType();
}

void VLDInterceptManager::handleContactType()
{
    const bool askPhone = vld::json::boolean(options(m_intercept), "phone");
    const bool askEmail = vld::json::boolean(options(m_intercept), "email");
    // With neither field asked for, the result is reported at once, without contact info.
    if (!askPhone && !askEmail) {
        processRecruitResult();
        return;
    }
    auto *alert = new VLDAlertController(QString(), vld::ui::text("msg_enter_information"));
    // Fields are added phone first, then email; acceptContactEntries reads the returned texts in
    // that order. Each is pre-filled with the last accepted value, so after a rejected entry or
    // "Edit" the participant sees what was kept.
    if (askPhone)
        alert->addTextField({VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_phone_number")), VLDAlertController::KeyboardType::PhonePad, m_phoneNumber});
    if (askEmail)
        alert->addTextField({VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_email_address")), VLDAlertController::KeyboardType::EmailAddress, m_email});
    alert->addAction(vld::ui::text("text_confirm"), VLDAlertController::ActionStyle::Default,
                     [this](const QStringList &texts) { acceptContactEntries(texts); });
    alert->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel, [this](const QStringList &) {
        VLDPopupManager::dismissPopupView();
        // The flow ends without a report: a recording made for it is of no further use.
        dropRecording();
    });
    alert->present();
}

// Re-reads the same flags as handleContactType so each text maps to the field it came from.
// texts.value gives an empty string for a missing entry, which then fails its check.
void VLDInterceptManager::acceptContactEntries(const QStringList &texts)
{
    const bool askPhone = vld::json::boolean(options(m_intercept), "phone");
    const bool askEmail = vld::json::boolean(options(m_intercept), "email");
    int field = 0;
    bool allAccepted = true;
    if (askPhone) {
        const QString phone = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(texts.value(field++));
        // Length is counted after whitespace is removed. For example "12 34 5" becomes "12345",
        // five characters, below the minimum of six, and is rejected.
        if (phone.size() >= kMinimumPhoneLength)
            m_phoneNumber = phone;
        else
            allAccepted = false;
    }
    if (askEmail) {
        const QString email = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(texts.value(field++));
        // Each valid field is kept even when the other fails, and the alert reopens pre-filled
        // with it.
        if (VLDSurveyUtilities::IsValidEmail(email))
            m_email = email;
        else
            allAccepted = false;
    }
    // The alert closes first; the next step opens after it.
    QMetaObject::invokeMethod(this, [this, allAccepted] {
        if (allAccepted)
            showContactInfoConfirmation();
        else
            handleContactType();
    }, Qt::QueuedConnection);
}

void VLDInterceptManager::showContactInfoConfirmation()
{
    // The card lists only non-empty fields. A field that was not asked for stays empty because
    // showIntercept cleared it.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 32);
    layout->setSpacing(32);
    layout->addWidget(vld::ui::label(vld::ui::text("msg_confirm_following_info"), 18, QFont::Normal, VLDSurveyColor::baseTextColor()));
    if (!m_phoneNumber.isEmpty())
        layout->addWidget(bulletRow(m_phoneNumber));
    if (!m_email.isEmpty())
        layout->addWidget(bulletRow(m_email));
    VLDPopupManager::Options look;
    look.hasButtonStack = true;
    look.cancelText = vld::ui::text("text_edit");
    // "Edit" reopens the entry alert, pre-filled with the confirmed values.
    look.cancelBlock = [this] {
        VLDPopupManager::dismissPopupView();
        handleContactType();
    };
    look.confirmButtonText = vld::ui::text("text_confirm");
    look.confirmBlock = [this] {
        VLDPopupManager::dismissPopupView();
        processRecruitResult();
    };
    VLDPopupManager::shared().showPopupWithContentView(content, look);
}

void VLDInterceptManager::processRecruitResult()
{
    Json record = VLDSDKUtilities::baseDictionary();
    // The record carries the intercept's "objectId" as "interceptId" and its "type". "contactInfo"
    // is added only when at least one field is filled.
    record["interceptId"] = vld::json::member(m_intercept, "objectId");
    record["type"] = vld::json::member(m_intercept, "type");
    Json contact = Json::object();
    if (!m_email.isEmpty())
        contact["email"] = vld::json::from(m_email);
    if (!m_phoneNumber.isEmpty())
        contact["phone"] = vld::json::from(m_phoneNumber);
    if (!contact.empty())
        record["contactInfo"] = contact;
    if (!hasRecording()) {
        // Without a movie the thanks toast follows a successful post. No failure handler is
        // passed, so a failed post shows nothing.
        VLDNetworkManager::shared().post(QStringLiteral("setInterceptResult"), record, [this](const Json &) { finishUpload(); }, nullptr);
        return;
    }
    VLDInterceptUpload::FirstTry shown;
    shown.progress = [this](double fraction) {
        showProgressPopup(fraction);
        // Only a fraction of exactly 1.0 ends the flow: the progress card closes and the thanks
        // toast shows.
        if (fraction == 1.0)
            finishUpload();
    };
    shown.failed = [this] {
        // No message: the movie goes again later, and a participant must not be left behind a progress card.
        if (m_progressView)
            VLDPopupManager::dismissPopupView();
    };
    // std::exchange hands the path, with its hold, to the upload and empties m_recordingFile. A
    // later dropRecording then cannot release a hold the upload now owns.
    VLDInterceptUpload::start(record, std::exchange(m_recordingFile, QString()), std::move(shown));
}

void VLDInterceptManager::finishUpload()
{
    VLDPopupManager::dismissPopupView();
    showThanksPopView();
}

void VLDInterceptManager::showProgressPopup(double fraction)
{
    // For example 0.456 gives "46%" and 0.05 gives " 5%": the width of 2 pads single digits.
    const QString percent = QString::asprintf("%2.0f%%", fraction * 100);
    // m_progressView is a QPointer, so it is null once the popup has deleted the bar; the next
    // report then builds a fresh card.
    if (m_progressView) {
        // The bar runs 0..1000, so the fraction maps to per mille: 0.456 becomes 456.
        m_progressView->setValue(int(fraction * 1000));
        m_progressLabel->setText(percent);
        // The label's width changes with the number, so the card is laid out again.
        if (PopupBase *popup = VLDPopupManager::shared().container())
            popup->layoutCard();
        return;
    }
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, VLDSurveyColor::base2BackgroundColor());
    content->setPalette(palette);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    m_progressLabel = vld::ui::label(percent, 18, QFont::Medium, VLDSurveyColor::baseTextColor());
    m_progressLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progressLabel);
    m_progressView = new QProgressBar;
    m_progressView->setRange(0, 1000);
    m_progressView->setValue(int(fraction * 1000));
    vld::ui::style::makeProgressBar(m_progressView);
    m_progressView->setFixedWidth(120);
    layout->addWidget(m_progressView, 0, Qt::AlignHCenter);
    VLDPopupManager::shared().showSimplePopupWithContentView(content, false, false);
}

void VLDInterceptManager::showThanksPopView()
{
    VLDSurveyUIUtilities::showToastMessage(vld::ui::text("text_successfully_completed"), 1.0);
}

void VLDInterceptManager::handleScreenRecordingType()
{
    const Json tasks = vld::json::array(options(m_intercept), "tasks");
    // With no tasks to show, recording starts at once.
    if (tasks.empty()) {
        startScreenRecording();
        return;
    }
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(vld::ui::label(vld::ui::text("msg_follow_tasks_list"), 18, QFont::Medium, VLDSurveyColor::baseTextColor()));
    for (const Json &task : tasks) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        QLabel *bullet = vld::ui::label(QStringLiteral("•"), 15, QFont::Medium, VLDSurveyColor::baseTextColor());
        bullet->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(bullet, 0);
        row->addWidget(vld::ui::label(vld::json::toString(task), 15, QFont::Medium, VLDSurveyColor::baseTextColor()), 1);
        stack->addLayout(row);
    }
    VLDPopupManager::Options look;
    look.hasButtonStack = true;
    look.cancelText = vld::ui::text("text_cancel");
    // Cancelling here closes the list without recording or reporting.
    look.cancelBlock = [] { VLDPopupManager::dismissPopupView(); };
    look.confirmButtonText = vld::ui::text("text_start_recording");
    look.confirmBlock = [this] {
        VLDPopupManager::dismissPopupView();
        startScreenRecording();
    };
    VLDPopupManager::shared().showPopupWithContentView(content, look);
}

void VLDInterceptManager::startScreenRecording()
{
    const Json &limit = vld::json::member(options(m_intercept), "maxLength");
    // A missing or null "maxLength" falls back to kDefaultMaxLength (120).
    const int maxLength = limit.is_null() ? kDefaultMaxLength : int(vld::json::toInteger(limit));
    VLDScreenRecordManager::shared().startScreenRecordingWithMaxLengh(maxLength, [this](const QUrl &file) {
        // A file that is not there when the recorder finishes yields no movie to keep.
        if (file.isEmpty() || !QFile::exists(file.toLocalFile()))
            return; // no movie: the flow ends without a report
        // Any movie held from before is released first, so only one hold is ever kept in
        // m_recordingFile.
        dropRecording();
        // Held until it has been sent (or the flow ends): the recorder would remove it otherwise.
        m_recordingFile = file.toLocalFile();
        VLDLocalTempFiles::retain(m_recordingFile);
        // The contact step opens UI, so it runs through the main-thread helper.
        VLDSurveyUtilities::bringToMainThreadWithBlock([this] { handleContactType(); });
    });
}

void VLDInterceptManager::dropRecording()
{
    // With nothing held there is nothing to release.
    if (m_recordingFile.isEmpty())
        return;
    // The member is cleared before the release, so hasRecording is false from here on.
    const QString path = std::exchange(m_recordingFile, QString());
    VLDLocalTempFiles::release(path);
    // The file goes only if no other hold on the path remains.
    VLDLocalTempFiles::removeUnlessRetained(path);
}
