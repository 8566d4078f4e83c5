/*
 * Builds the editor screen for writing a comment on a post or a reply to one comment, and sends
 * the result to the server. The constructor lays out a quote of the answered text, a plain-text
 * field and an attachments view. It wires text and attachment changes to updateSaveButton, which
 * keeps Save enabled only while the text has visible characters and refreshes the attachment
 * count. save sends the text and encoded images through VLDForumRequests. When a record comes
 * back, the screen dismisses itself and hands the comment and the raw images to the delegate's
 * didCreatedNewComment; on failure Save comes back and an error is shown.
 */
#include "VLDKnollCommentCreationViewController.h"

#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "VLDForumRules.h"
#include "VLDForumWidgets.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

VLDKnollCommentCreationViewController::VLDKnollCommentCreationViewController(const Json &toPost, const Json &toComment,
                                                                             QWidget *parent)
    : VLDForumScreen(parent), m_toPost(toPost), m_toComment(toComment.is_object() ? toComment : Json())
{
    setObjectName(QStringLiteral("VLDKnollCommentCreationViewController"));
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    setTitle(vld::ui::text("text_comment"));
    QToolButton *cancel = textButton(vld::ui::text("text_cancel"), VLDSurveyColor::primaryColor());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QToolButton::clicked, this, &VLDForumScreen::dismiss);
    addLeftButton(cancel);
    m_save = textButton(vld::ui::text("text_save"), VLDSurveyColor::primaryColor(), true);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QToolButton::clicked, this, &VLDKnollCommentCreationViewController::save);
    addRightButton(m_save);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto *quote = new QWidget;
    quote->setObjectName(QStringLiteral("header"));
    quote->setStyleSheet(QStringLiteral("#header { background: %1; border-radius: 10px; }").arg(VLDSurveyColor::base5GrayColor().name()));
    auto *quoteLayout = new QVBoxLayout(quote);
    quoteLayout->setContentsMargins(12, 10, 12, 10);
    m_header = label(headerText(), 15, QFont::Normal, VLDSurveyColor::base2TextColor());
    // The quote is capped at five text lines plus 2 pixels, so a long answered text is clipped.
    // For example, a line spacing of 18 gives a maximum height of 92.
    m_header->setMaximumHeight(m_header->fontMetrics().lineSpacing() * 5 + 2);
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    quoteLayout->addWidget(m_header);
    layout->addWidget(quote);

    m_text = new QPlainTextEdit;
    m_text->setPlaceholderText(vld::ui::text("text_comment"));
    m_text->setAccessibleName(m_text->placeholderText());
    m_text->setMinimumHeight(160);
    vld::ui::setPointSize(m_text, 16);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 10px; padding: 6px 10px; background: %1; color: %2; }")
                              .arg(VLDSurveyColor::base3BackgroundColor().name(), VLDSurveyColor::baseTextColor().name()));
    // Routes the field's key presses through eventFilter below, which handles Ctrl+Return.
    m_text->installEventFilter(this);
    layout->addWidget(m_text, 1);

    auto *attachmentsHeader = new QHBoxLayout;
    m_attachmentsTitle = label(QString(), 13, QFont::Medium, VLDSurveyColor::base2GrayColor(), false);
    attachmentsHeader->addWidget(m_attachmentsTitle, 1);
    QToolButton *attach = iconButton(QStringLiteral("paperclip"), vld::ui::text("text_add_pictures"), VLDSurveyColor::primaryColor(), 22);
    attach->setObjectName(QStringLiteral("attachButton"));
    attachmentsHeader->addWidget(attach);
    layout->addLayout(attachmentsHeader);
    m_attachments = new VLDForumAttachmentsView;
    connect(attach, &QToolButton::clicked, m_attachments, &VLDForumAttachmentsView::pickImages);
    layout->addWidget(m_attachments);
    vld::ui::style::keepReadableColumn(page);
    contentLayout()->addWidget(page);

    connect(m_text, &QPlainTextEdit::textChanged, this, &VLDKnollCommentCreationViewController::updateSaveButton);
    connect(m_attachments, &VLDForumAttachmentsView::attachmentsChanged, this, &VLDKnollCommentCreationViewController::updateSaveButton);
    // Runs once so the initial state is right: Save disabled for the empty field, and the title
    // showing a count of 0.
    updateSaveButton();
}

QString VLDKnollCommentCreationViewController::headerText() const
{
    // A reply quotes the answered comment's text through VLDForumRules; a comment on the post
    // quotes its "postText".
    return m_toComment.is_object() ? VLDForumRules::commentTextFromComment(m_toComment)
                                   : vld::json::string(m_toPost, "postText");
}

void VLDKnollCommentCreationViewController::updateSaveButton()
{
    // Whitespace-only input such as "  \n" counts as empty and keeps Save disabled.
    m_save->setEnabled(!VLDSurveyUtilities::stringAfterRemoveWhiteSpace(m_text->toPlainText()).isEmpty());
    // The whole title is upper-cased after the count is filled in, so two images give the
    // localized word in capitals followed by " (2)".
    m_attachmentsTitle->setText(QStringLiteral("%1 (%2)")
                                    .arg(vld::ui::text("text_attachments"))
                                    .arg(m_attachments->attachments().size())
                                    .toUpper());
}

bool VLDKnollCommentCreationViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The keyboard's "done": Ctrl+Return ends editing (Esc does too, for every forum field); Return
    // alone starts a new line.
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both the main Return key and the keypad Enter key count, and only with Control held;
        // other modifiers may be held as well.
        const bool done = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ControlModifier;
        if (done) {
            // Returning true swallows the key, so no line break is inserted once focus is gone.
            m_text->clearFocus();
            return true;
        }
    }
    // Every other event, including Esc, goes to the base screen's filter.
    return VLDForumScreen::eventFilter(watched, event);
}

void VLDKnollCommentCreationViewController::save()
{
    // save is public and can be called directly, so it re-checks the button state; empty text or a
    // request already in flight ends here.
    if (!m_save->isEnabled())
        return;
    // Disabling stops a second send while this one is pending. Both failure paths call
    // updateSaveButton to turn it back on.
    m_save->setEnabled(false);
    const QString text = m_text->toPlainText();
    // The raw images are taken now so they can still be handed to the delegate after the screen
    // has been dismissed.
    const QList<QImage> images = m_attachments->images();
    // Each callback tests this guard first, so a reply that arrives after the screen is destroyed
    // does nothing.
    QPointer<VLDKnollCommentCreationViewController> self(this);
    // The editor stays open until the comment is saved, so that nothing typed is lost on a failure.
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kSaveComment),
        VLDForumRequests::saveCommentBody(m_toPost, m_toComment, text, m_attachments->encodedImages()),
        [self, images](const Json &comment) {
            if (!self)
                return;
            // A response that is not a record is handled like a failed request.
            if (!VLDForumRequests::isRecord(comment)) {
                self->updateSaveButton();
                showRequestFailed();
                return;
            }
            // The delegate is copied before dismiss, so the notification below does not read it
            // from the screen after dismissal.
            const VLDForumDelegate notify = self->delegate;
            self->dismiss();
            if (notify.didCreatedNewComment)
                notify.didCreatedNewComment(comment, images);
        },
        [self](const Json &) {
            if (!self)
                return;
            self->updateSaveButton();
            showRequestFailed();
        });
}
