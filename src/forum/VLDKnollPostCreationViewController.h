#pragma once

#include "VLDForumScreen.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class VLDActivityIndicator;

namespace vld::forum {
class VLDForumAttachmentsView;
}

/**
 * The editor of a section (administrators) or a post: a title, a text and, for posts, attached
 * images. Fill in the inputs, then present it; it builds its contents when first shown (or on
 * `loadViewIfNeeded`). Sections are saved on the survey server; posts are handed to
 * `VLDForumRequests` and come back to the delegate at once.
 */
class VLDKnollPostCreationViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    static constexpr char kCreationTypeSection[] = "section";
    static constexpr char kCreationTypePost[] = "post";

    explicit VLDKnollPostCreationViewController(QWidget *parent = nullptr);

    // Inputs.
    QString creationType = QLatin1String(kCreationTypePost);
    bool isEditing = false;
    Json section;               ///< the edited section
    qint64 sectionSequence = 0; ///< the number of sections listed: a new section's "sequence"
    Json post;                  ///< the edited post
    QString sectionId;          ///< the section a post belongs to
    VLDForumDelegate delegate;

    void loadViewIfNeeded();

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *bodyView() const { return m_body; }
    QToolButton *saveButton() const { return m_save; }
    vld::forum::VLDForumAttachmentsView *attachmentsView() const { return m_attachments; }
    QString attachmentsHeader() const;
    bool isSaving() const;
    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isSection() const { return creationType == QLatin1String(kCreationTypeSection); }
    void build();
    void updateSaveButton();
    void setSaving(bool saving);
    void saveSection();
    void savePost();
    void openProfile();

    bool m_built = false;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QToolButton *m_save = nullptr;
    VLDActivityIndicator *m_spinner = nullptr;
    QLabel *m_attachmentsTitle = nullptr;
    vld::forum::VLDForumAttachmentsView *m_attachments = nullptr;
};
