#pragma once

#include "VLDForumScreen.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace vld::forum {
class VLDForumAttachmentsView;
}

/**
 * Writing a comment on a post, or a reply to one of its comments: the text answered as a header,
 * the comment's text and attached images. Saving hands the comment to `VLDForumRequests` and to
 * the delegate (`didCreatedNewComment`), and closes the editor.
 */
class VLDKnollCommentCreationViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    /** `toComment`: the comment answered, or null for a comment on the post. */
    VLDKnollCommentCreationViewController(const Json &toPost, const Json &toComment, QWidget *parent = nullptr);

    VLDForumDelegate delegate;

    Json toPost() const { return m_toPost; }
    Json toComment() const { return m_toComment; }
    QString headerText() const;
    QPlainTextEdit *textView() const { return m_text; }
    QToolButton *saveButton() const { return m_save; }
    vld::forum::VLDForumAttachmentsView *attachmentsView() const { return m_attachments; }
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSaveButton();

    Json m_toPost;
    Json m_toComment;
    QLabel *m_header;
    QPlainTextEdit *m_text;
    QToolButton *m_save;
    QLabel *m_attachmentsTitle;
    vld::forum::VLDForumAttachmentsView *m_attachments;
};
