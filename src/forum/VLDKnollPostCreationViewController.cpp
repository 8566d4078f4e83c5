/*
 * Runs the editor for a forum section or post: a title field, a body field and, for posts only, an
 * image attachment list. The widgets are built once, on first show or on the first save, and the
 * Save button stays enabled only while both fields pass the length check. Saving swaps the button
 * for a spinner and sends sections through VLDForumCalls and posts through VLDForumRequests. Each
 * reply callback does nothing once the screen is gone. On success it dismisses the screen and
 * reports to the delegate; on failure it brings back the button and shows an error.
 */
#include "VLDKnollPostCreationViewController.h"

#include "VLDForumCalls.h"
#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "VLDForumWidgets.h"
#include "VLDKnollForumProfileViewController.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/NotificationManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

namespace {

// Both the title and the body need at least this many characters after whitespace is removed
// before Save is enabled.
constexpr int kMinimumLength = 2;
constexpr double kErrorToastSeconds = 2.0;

QLabel *sectionTitle(const QString &text)
{
    // Section headers are shown in upper case, and the margins leave a gap above each header.
    QLabel *title = label(text.toUpper(), 13, QFont::Medium, VLDSurveyColor::base2GrayColor());
    title->setContentsMargins(4, 18, 4, 6);
    return title;
}

QString fieldStyle(const char *type)
{
    // The type selector limits the rule to that widget class. The colours are written in as names
    // when this is called, so a field keeps the colours it was built with.
    return QStringLiteral("%1 { border: none; border-radius: 10px; padding: 6px 10px; background: %2; color: %3; }")
        .arg(QLatin1String(type), VLDSurveyColor::base3BackgroundColor().name(), VLDSurveyColor::baseTextColor().name());
}

bool longEnough(const QString &text)
{
    // For example, "a b" leaves "ab", which has length 2 and passes; " a " leaves "a", which
    // fails.
    return VLDSurveyUtilities::stringAfterRemoveWhiteSpace(text).size() >= kMinimumLength;
}

} // namespace

VLDKnollPostCreationViewController::VLDKnollPostCreationViewController(QWidget *parent)
    : VLDForumScreen(parent)
{
    setObjectName(QStringLiteral("VLDKnollPostCreationViewController"));
}

void VLDKnollPostCreationViewController::showEvent(QShowEvent *event)
{
    // The contents must exist before the base class shows the screen.
    loadViewIfNeeded();
    VLDForumScreen::showEvent(event);
}

void VLDKnollPostCreationViewController::loadViewIfNeeded()
{
    if (m_built)
        return;
    // The flag is set before build() runs, so a second call during the build cannot build the
    // screen twice.
    m_built = true;
    build();
}

void VLDKnollPostCreationViewController::build()
{
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    // Section or post and create or edit give four possible title keys.
    if (isSection())
        setTitle(vld::ui::text(isEditing ? "text_edit" : "text_create_section"));
    else
        setTitle(vld::ui::text(isEditing ? "text_edit_post" : "text_create_post"));
    addCloseButton();

    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // The profile button appears only on posts and only when the shared identity has a
    // participant.
    if (!isSection() && identity.hasParticipant()) {
        QToolButton *profile = iconButton(QStringLiteral("person.crop.square"), vld::ui::text("text_forum_profile"),
                                           VLDSurveyColor::primaryColor(), 24);
        profile->setObjectName(QStringLiteral("profileButton"));
        connect(profile, &QToolButton::clicked, this, &VLDKnollPostCreationViewController::openProfile);
        addRightButton(profile);
    }
    m_save = textButton(vld::ui::text("text_save"), VLDSurveyColor::primaryColor(), true);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QToolButton::clicked, this, &VLDKnollPostCreationViewController::save);
    addRightButton(m_save);
    // The spinner stays hidden until a save starts. isSaving() reads its animation state, so the
    // spinner is also the save-in-progress flag.
    m_spinner = new VLDActivityIndicator(nullptr, 28);
    m_spinner->setColor(VLDSurveyColor::base2GrayColor());
    m_spinner->hide();
    addRightButton(m_spinner);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(0);
    if (isSection())
        layout->addWidget(sectionTitle(vld::ui::text("text_section_title")));
    else
        layout->addSpacing(16);
    m_title = new QLineEdit;
    m_title->setPlaceholderText(vld::ui::text("text_title"));
    m_title->setAccessibleName(m_title->placeholderText());
    m_title->setMinimumHeight(44);
    vld::ui::setPointSize(m_title, 17, QFont::Medium);
    m_title->setStyleSheet(fieldStyle("QLineEdit"));
    layout->addWidget(m_title);

    const QString bodyTitle = vld::ui::text(isSection() ? "text_section_description" : "msg_forum_post_create_body");
    layout->addWidget(sectionTitle(bodyTitle));
    m_body = new QPlainTextEdit;
    m_body->setAccessibleName(bodyTitle);
    m_body->setMinimumHeight(180);
    vld::ui::setPointSize(m_body, 16);
    m_body->setStyleSheet(fieldStyle("QPlainTextEdit"));
    layout->addWidget(m_body, 1);

    // Sections carry no pictures, so only posts get the attachment section.
    m_attachments = new VLDForumAttachmentsView;
    // The attachments view exists in both modes, so the connect below and savePost() can use it
    // without a null check. For sections it is only hidden.
    if (!isSection()) {
        auto *header = new QHBoxLayout;
        // Starts empty; updateSaveButton() fills it with the attachment count.
        m_attachmentsTitle = sectionTitle(QString());
        header->addWidget(m_attachmentsTitle, 1);
        QToolButton *attach = iconButton(QStringLiteral("paperclip"), vld::ui::text("text_add_pictures"), VLDSurveyColor::primaryColor(), 22);
        attach->setObjectName(QStringLiteral("attachButton"));
        connect(attach, &QToolButton::clicked, m_attachments, &VLDForumAttachmentsView::pickImages);
        header->addWidget(attach, 0, Qt::AlignBottom);
        layout->addLayout(header);
        layout->addWidget(m_attachments);
    } else {
        m_attachments->hide();
    }
    vld::ui::style::keepReadableColumn(page);
    contentLayout()->addWidget(page);

    // In edit mode the fields are filled from the record's JSON: sectionName and sectionDesc for a
    // section, postTitle and postText plus attachments for a post.
    if (isSection() && isEditing) {
        m_title->setText(vld::json::string(section, "sectionName"));
        m_body->setPlainText(vld::json::string(section, "sectionDesc"));
    } else if (!isSection() && isEditing) {
        m_title->setText(vld::json::string(post, "postTitle"));
        m_body->setPlainText(vld::json::string(post, "postText"));
        m_attachments->setAttachments(attachmentUrls(post));
    }
    // The signals are connected after the fields are filled, and the explicit call below sets the
    // first state, including for text filled in edit mode.
    connect(m_title, &QLineEdit::textChanged, this, &VLDKnollPostCreationViewController::updateSaveButton);
    connect(m_body, &QPlainTextEdit::textChanged, this, &VLDKnollPostCreationViewController::updateSaveButton);
    connect(m_attachments, &VLDForumAttachmentsView::attachmentsChanged, this, &VLDKnollPostCreationViewController::updateSaveButton);
    updateSaveButton();
}

QString VLDKnollPostCreationViewController::attachmentsHeader() const
{
    // For example, three images give the localized word followed by " (3)". Without a view the
    // count is 0.
    return QStringLiteral("%1 (%2)").arg(vld::ui::text("text_attachments")).arg(m_attachments ? m_attachments->attachments().size() : 0);
}

void VLDKnollPostCreationViewController::updateSaveButton()
{
    // For example, title "Hi" with body "Hello" enables Save, while title "H" disables it whatever
    // the body holds.
    m_save->setEnabled(longEnough(m_title->text()) && longEnough(m_body->toPlainText()));
    // This label is null for sections, which have no attachment header.
    if (m_attachmentsTitle)
        m_attachmentsTitle->setText(attachmentsHeader().toUpper());
}

bool VLDKnollPostCreationViewController::isSaving() const
{
    // Returns false before the build, while the spinner does not exist yet.
    return m_spinner && m_spinner->isAnimating();
}

void VLDKnollPostCreationViewController::setSaving(bool saving)
{
    // The button and the spinner take turns in the same place on the right.
    m_save->setVisible(!saving);
    m_spinner->setVisible(saving);
    if (saving)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
}

void VLDKnollPostCreationViewController::save()
{
    // save() can be called before the screen was ever shown, and the checks below need m_save to
    // exist.
    loadViewIfNeeded();
    // Ignores a save while the fields fail the length check or a request is already running, which
    // stops double submits.
    if (!m_save->isEnabled() || isSaving())
        return;
    setSaving(true);
    if (isSection())
        saveSection();
    else
        savePost();
}

void VLDKnollPostCreationViewController::saveSection()
{
    // The reply may arrive after the screen has been destroyed. The QPointer becomes null then,
    // and both callbacks return early.
    QPointer<VLDKnollPostCreationViewController> self(this);
    const bool editing = isEditing;
    const auto saved = [self, editing](const Json &savedSection) {
        if (!self)
            return;
        // The delegate is copied before dismiss(), so the report comes from the copy and not from
        // the screen.
        const VLDForumDelegate notify = self->delegate;
        self->dismiss();
        // Either callback may be unset, in which case nothing is reported.
        const auto &report = editing ? notify.didUpdatSection : notify.didCreateNewSection;
        if (report)
            report(savedSection);
    };
    const auto failed = [self](const Json &) {
        if (!self)
            return;
        // Only the spinner is reset, so the typed text stays for another try.
        self->setSaving(false);
        showRequestFailed();
    };
    // An update sends the existing section record; a new section sends sectionSequence instead.
    if (isEditing)
        VLDForumCalls::updateForumSection(section, m_title->text(), m_body->toPlainText(), saved, failed);
    else
        VLDForumCalls::createForumSection(m_title->text(), m_body->toPlainText(), sectionSequence, saved, failed);
}

void VLDKnollPostCreationViewController::savePost()
{
    VLDForumPostDraft draft;
    draft.title = m_title->text();
    draft.text = m_body->toPlainText();
    draft.sectionId = sectionId;
    // A new post sends an empty postId.
    draft.postId = isEditing ? VLDForumRecords::objectId(post) : QString();
    draft.images = m_attachments->encodedImages();
    QPointer<VLDKnollPostCreationViewController> self(this);
    const bool editing = isEditing;
    // The editor stays open until the post is saved, so that nothing typed is lost on a failure.
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kSavePost), VLDForumCalls::postSaveBody(VLDForumIdentity::shared(), draft),
        [self, editing](const Json &saved) {
            if (!self)
                return;
            // A reply that came back on the success path but is not a record still counts as a
            // failure, and the editor stays open.
            if (!VLDForumRequests::isRecord(saved)) {
                self->setSaving(false);
                showRequestFailed();
                return;
            }
            const VLDForumDelegate notify = self->delegate;
            self->dismiss();
            const auto &report = editing ? notify.didUpdateExistingPost : notify.didCreateNewPost;
            if (report)
                report(saved);
        },
        [self](const Json &) {
            if (!self)
                return;
            self->setSaving(false);
            showRequestFailed();
        });
}

void VLDKnollPostCreationViewController::openProfile()
{
    // Opens the forum profile screen from this editor.
    presentScreen(new VLDKnollForumProfileViewController);
}
