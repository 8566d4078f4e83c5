#pragma once

#include "VLDExport.h"
#include "VLDForumScreen.h"

namespace vld::forum {
class VLDForumListView;
}

/**
 * The forum's sections. Participants without the forum feature see an empty list with a notice;
 * administrators add, edit and delete sections. It loads the participant and the sections of the
 * identity's campaign through `VLDForumRequests` when it opens and when the list is pulled.
 */
class VLD_EXPORT VLDKnollForumSectionViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    /** `viewPushed`: opened inside another navigation stack, so no close button. */
    explicit VLDKnollForumSectionViewController(bool viewPushed = false, QWidget *parent = nullptr);

    /** Whether the screen was opened inside another navigation stack. */
    bool viewPushed() const { return m_viewPushed; }
    /** Loads the participant (for a non-administrator), then the sections. */
    void load();
    /** Lists `sections` (when the identity is admitted to the forum). */
    void setSections(const Json &sections);
    /** The sections listed: none for a user who is not admitted. */
    Json sections() const { return m_sections; }
    /** The list the sections show in. */
    vld::forum::VLDForumListView *listView() const { return m_list; }

    /** Opens the post list of the section with this "objectId". */
    void openSection(const QString &objectId);
    /** Administrators: the editor for a new section. */
    void addSection();
    /** Administrators: the editor for the section with this "objectId". */
    void editSection(const QString &objectId);
    /** Asks in an action sheet, then deletes the section on the survey server. */
    void deleteSection(const QString &objectId);

Q_SIGNALS:
    /** Pulled to refresh: the sections are loaded again. */
    void refreshRequested();
    /** A load finished (with the sections listed, or after a failure). */
    void loaded();

private:
    void reloadData();
    QWidget *makeRow(const Json &section);
    Json sectionWithId(const QString &objectId) const;
    void putSection(const Json &section);
    VLDForumDelegate editorDelegate();

    bool m_viewPushed;
    Json m_sections = Json::array();
    vld::forum::VLDForumListView *m_list;
};
