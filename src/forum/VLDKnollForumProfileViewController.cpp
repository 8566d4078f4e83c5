#include "VLDKnollForumProfileViewController.h"

#include "VLDForumIdentity.h"
#include "VLDForumRequests.h"
#include "VLDForumWidgets.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

namespace {

constexpr int kMinimumNickNameLength = 2;
constexpr int kIconColumns = 5;
constexpr int kIconSide = 52;

QLabel *sectionTitle(const QString &text)
{
    QLabel *title = label(text.toUpper(), 13, QFont::Medium, VLDSurveyColor::base2GrayColor());
    title->setContentsMargins(20, 20, 20, 6);
    return title;
}

} // namespace

VLDKnollForumProfileViewController::VLDKnollForumProfileViewController(QWidget *parent)
    : VLDForumScreen(parent)
{
    setObjectName(QStringLiteral("VLDKnollForumProfileViewController"));
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    setTitle(vld::ui::text("text_create_forum_profile"));
    addCloseButton();
    m_save = textButton(vld::ui::text("text_save"), VLDSurveyColor::primaryColor(), true);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setEnabled(false);
    connect(m_save, &QToolButton::clicked, this, &VLDKnollForumProfileViewController::save);
    addRightButton(m_save);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(0);
    layout->addWidget(sectionTitle(vld::ui::text("text_nick_name")));
    m_nickName = new QLineEdit;
    m_nickName->setPlaceholderText(vld::ui::text("text_nick_name"));
    vld::ui::setPointSize(m_nickName, 17);
    m_nickName->setMinimumHeight(44);
    m_nickName->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 10px; padding: 0 12px; background: %1; color: %2; }")
                                  .arg(VLDSurveyColor::base3BackgroundColor().name(), VLDSurveyColor::baseTextColor().name()));
    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(m_nickName);
    layout->addLayout(fieldRow);

    layout->addWidget(sectionTitle(vld::ui::text("text_forum_profile_image")));
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("iconGrid"));
    grid->setStyleSheet(QStringLiteral("#iconGrid { background: %1; border-radius: 10px; }")
                            .arg(VLDSurveyColor::base3BackgroundColor().name()));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(8, 12, 8, 12);
    gridLayout->setHorizontalSpacing(4);
    gridLayout->setVerticalSpacing(12);
    const QStringList &names = profileIconNames();
    for (int index = 0; index < names.size(); ++index) {
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(3);
        auto *icon = new VLDForumAvatar(kIconSide);
        icon->setIcon(names.at(index));
        icon->setCursor(Qt::PointingHandCursor);
        connect(icon, &VLDForumAvatar::clicked, this, [this, name = names.at(index)] { selectIcon(name); });
        m_icons << icon;
        cellLayout->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *caption = label(profileIconTitle(names.at(index)), 10, QFont::Normal, VLDSurveyColor::base2TextColor(), false);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setFixedWidth(64);
        caption->setText(caption->fontMetrics().elidedText(caption->text(), Qt::ElideRight, 64));
        cellLayout->addWidget(caption);
        gridLayout->addWidget(cell, index / kIconColumns, index % kIconColumns);
    }
    auto *gridRow = new QVBoxLayout;
    gridRow->setContentsMargins(16, 0, 16, 0);
    gridRow->addWidget(grid);
    layout->addLayout(gridRow);
    layout->addStretch(1);

    contentLayout()->addWidget(scrollArea(page));

    const Json &participant = VLDForumIdentity::shared().participant();
    m_nickName->setText(vld::json::string(participant, "forumNickName"));
    selectIcon(vld::json::string(participant, "forumEmoji"));
    connect(m_nickName, &QLineEdit::textChanged, this, &VLDKnollForumProfileViewController::updateSaveButton);
    updateSaveButton();
}

void VLDKnollForumProfileViewController::selectIcon(const QString &iconName)
{
    m_selectedIcon = profileIconNames().contains(iconName) ? iconName : QString();
    for (VLDForumAvatar *icon : std::as_const(m_icons))
        icon->setSelected(icon->iconName() == m_selectedIcon && !m_selectedIcon.isEmpty());
    updateSaveButton();
}

void VLDKnollForumProfileViewController::updateSaveButton()
{
    m_save->setEnabled(m_nickName->text().size() >= kMinimumNickNameLength && !m_selectedIcon.isEmpty());
}

void VLDKnollForumProfileViewController::save()
{
    if (!m_save->isEnabled())
        return;
    m_save->setEnabled(false);
    QPointer<VLDKnollForumProfileViewController> self(this);
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kSaveProfile),
        VLDForumRequests::saveProfileBody(m_nickName->text(), m_selectedIcon),
        [self](const Json &participant) {
            if (!self)
                return;
            if (!VLDForumRequests::isRecord(participant)) {
                self->updateSaveButton();
                showRequestFailed();
                return;
            }
            // Only a participant takes the profile: a record without the forum's features would
            // shut an administrator out of the forum.
            VLDForumIdentity &identity = VLDForumIdentity::shared();
            if (identity.hasParticipant())
                identity.setParticipant(participant);
            const VLDForumDelegate notify = self->delegate;
            self->dismiss();
            if (notify.didCreateForumProfile)
                notify.didCreateForumProfile(participant);
        },
        [self](const Json &) {
            if (!self)
                return;
            self->updateSaveButton();
            showRequestFailed();
        });
}
