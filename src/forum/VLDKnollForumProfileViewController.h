#pragma once

#include "VLDForumScreen.h"

class QLineEdit;
class QToolButton;

namespace vld::forum {
class VLDForumAvatar;
}

/**
 * The participant's forum profile: a nickname and one of the profile pictures. Saving makes the
 * participant with that profile the identity's participant and tells the delegate
 * (`didCreateForumProfile`).
 */
class VLDKnollForumProfileViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    explicit VLDKnollForumProfileViewController(QWidget *parent = nullptr);

    VLDForumDelegate delegate;

    QLineEdit *nickNameField() const { return m_nickName; }
    QToolButton *saveButton() const { return m_save; }
    /** The picture chosen, or empty. */
    QString selectedIcon() const { return m_selectedIcon; }
    void selectIcon(const QString &iconName);
    QList<vld::forum::VLDForumAvatar *> iconViews() const { return m_icons; }
    void save();

private:
    void updateSaveButton();

    QLineEdit *m_nickName;
    QToolButton *m_save;
    QString m_selectedIcon;
    QList<vld::forum::VLDForumAvatar *> m_icons;
};
