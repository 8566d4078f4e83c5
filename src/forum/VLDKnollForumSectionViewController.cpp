/*
 * Lists the forum's sections as clickable rows and shows them only when the identity is admitted
 * to the forum. `load` first loads the participant and redraws, then fetches the sections and
 * hands them to `setSections`. `reloadData` rebuilds every row from `m_sections` whenever that
 * list changes. Rows open a section's post list; section managers also get add, edit and delete
 * controls. Editors and post lists report created or updated sections back through
 * `editorDelegate` into `putSection`. Every action looks its section up by "objectId" and does
 * nothing when the id is no longer listed.
 */
#include "VLDKnollForumSectionViewController.h"

#include "VLDForumCalls.h"
#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "VLDForumRules.h"
#include "VLDForumWidgets.h"
#include "VLDKnollForumPostListViewController.h"
#include "VLDKnollPostCreationViewController.h"
#include "ui/NotificationManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

namespace {


} // namespace

// Calling `reloadData` before `load` means the list or the not-set-up footer appears at once,
// before any reply arrives.
VLDKnollForumSectionViewController::VLDKnollForumSectionViewController(bool viewPushed, QWidget *parent)
    : VLDForumScreen(parent), m_viewPushed(viewPushed)
{
    setObjectName(QStringLiteral("VLDKnollForumSectionViewController"));
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    setTitle(vld::ui::text("text_forum"));
    if (!viewPushed)
        addCloseButton();
    // Whether the add button appears is decided once, from the identity as it stands at
    // construction.
    if (VLDForumRules::canManageSections(VLDForumIdentity::shared())) {
        QToolButton *add = vld::forum::addButton(vld::ui::text("text_create_section"));
        add->setObjectName(QStringLiteral("addButton"));
        connect(add, &QToolButton::clicked, this, &VLDKnollForumSectionViewController::addSection);
        addRightButton(add);
    }
    m_list = new VLDForumListView;
    m_list->setRefreshEnabled(true);
    // A pull emits `refreshRequested` first and then reloads the participant and sections, just as
    // on opening.
    connect(m_list, &VLDForumListView::refreshRequested, this, [this] {
        emit refreshRequested();
        load();
    });
    contentLayout()->addWidget(m_list);
    reloadData();
    load();
}

void VLDKnollForumSectionViewController::load()
{
    QPointer<VLDKnollForumSectionViewController> self(this);
    VLDForumRequests::loadParticipant([self] {
        if (!self)
            return;
        // Whether the participant is admitted is known now; the list shows so at once.
        self->reloadData();
        VLDKnollForumSectionViewController *screen = self;
        // The first callback lists the sections; the second emits `loaded` when the load ends.
        loadList(screen, VLDForumRequests::kGetSections, VLDForumRequests::sectionsBody(),
                 [screen](const Json &sections) { screen->setSections(sections); }, [screen] { emit screen->loaded(); });
    });
}

void VLDKnollForumSectionViewController::setSections(const Json &sections)
{
    // A reply that is not an array is treated as an empty list.
    m_sections = sections.is_array() ? sections : Json::array();
    reloadData();
}

void VLDKnollForumSectionViewController::reloadData()
{
    const bool admitted = VLDForumRules::isAdmitted(VLDForumIdentity::shared());
    QList<QWidget *> rows;
    // No rows are built for a user who is not admitted, even if sections are stored.
    if (admitted) {
        for (const Json &section : m_sections)
            rows << makeRow(section);
    }
    m_list->setRows(rows);
    m_list->setFooter(admitted ? QString() : VLDForumRules::notSetUpText());
    // Clearing the sections here makes `sections()` empty and makes every later lookup by id fail,
    // so no action can run on a hidden section. This happens after the rows are built, so the
    // order of these steps is safe.
    if (!admitted)
        m_sections = Json::array();
}

QWidget *VLDKnollForumSectionViewController::makeRow(const Json &section)
{
    // The row carries the section's "objectId". Its handlers capture only the id, so each action
    // reads the section as it is stored at the moment of the click.
    const QString objectId = VLDForumRecords::objectId(section);
    auto *row = new VLDForumRow;
    row->setRecordId(objectId);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(label(vld::json::string(section, "sectionName"), 17, QFont::DemiBold, VLDSurveyColor::baseTextColor()), 1);
    if (vld::json::boolean(section, "isPrivate")) {
        QLabel *mark = label(vld::ui::text("text_private"), 12, QFont::DemiBold, Qt::white, false);
        mark->setObjectName(QStringLiteral("privateMark"));
        mark->setContentsMargins(6, 1, 6, 1);
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; color: white;")
                                .arg(VLDSurveyColor::baseIndigoColor().name()));
        heading->addWidget(mark, 0, Qt::AlignVCenter);
    }
    texts->addLayout(heading);
    const QString description = vld::json::string(section, "sectionDesc");
    if (!description.isEmpty())
        texts->addWidget(label(description, 14, QFont::Normal, VLDSurveyColor::base2TextColor()));
    layout->addLayout(texts, 1);

    // A section without "postCount" is shown as whatever `vld::json::integer` gives for a missing
    // key.
    QLabel *count = label(QString::number(vld::json::integer(section, "postCount")), 15, QFont::Medium,
                          VLDSurveyColor::base2GrayColor(), false);
    count->setObjectName(QStringLiteral("postCount"));
    layout->addWidget(count, 0, Qt::AlignVCenter);

    // Section managers get edit and delete buttons on every row, in addition to the chevron.
    if (VLDForumRules::canManageSections(VLDForumIdentity::shared())) {
        QToolButton *edit = iconButton(QStringLiteral("square.and.pencil"), vld::ui::text("text_edit"), VLDSurveyColor::primaryColor(), 20);
        edit->setObjectName(QStringLiteral("editSection"));
        connect(edit, &QToolButton::clicked, this, [this, objectId] { editSection(objectId); });
        QToolButton *remove = iconButton(QStringLiteral("trash"), vld::ui::text("text_delete"), VLDSurveyColor::baseRedColor(), 20);
        remove->setObjectName(QStringLiteral("deleteSection"));
        connect(remove, &QToolButton::clicked, this, [this, objectId] { deleteSection(objectId); });
        layout->addWidget(edit, 0, Qt::AlignVCenter);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
    }
    auto *chevron = new QLabel;
    VLDImages::showOn(chevron, QStringLiteral("chevron.right"), QSize(14, 14), VLDSurveyColor::base3GrayColor());
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    connect(row, &VLDForumRow::clicked, this, [this, objectId] { openSection(objectId); });
    return row;
}

Json VLDKnollForumSectionViewController::sectionWithId(const QString &objectId) const
{
    for (const Json &section : m_sections) {
        if (VLDForumRecords::objectId(section) == objectId)
            return section;
    }
    // Returns a null Json when no section matches; every caller checks `is_null` before going on.
    return nullptr;
}

void VLDKnollForumSectionViewController::putSection(const Json &section)
{
    // `puttingRecord` returns the section list with this section put in, and the rows are then
    // rebuilt from that list.
    m_sections = VLDForumRecords::puttingRecord(m_sections, section);
    reloadData();
}

VLDForumDelegate VLDKnollForumSectionViewController::editorDelegate()
{
    QPointer<VLDKnollForumSectionViewController> self(this);
    VLDForumDelegate delegate;
    // One handler serves both creation and update. It checks the QPointer because an editor can
    // report back after this screen is gone.
    const auto put = [self](const Json &section) {
        if (self)
            self->putSection(section);
    };
    delegate.didCreateNewSection = put;
    delegate.didUpdatSection = put;
    return delegate;
}

void VLDKnollForumSectionViewController::openSection(const QString &objectId)
{
    const Json section = sectionWithId(objectId);
    if (section.is_null())
        return;
    auto *posts = new VLDKnollForumPostListViewController(section);
    // The post list gets the same delegate, so section changes reported from there also land in
    // this list.
    posts->delegate = editorDelegate();
    pushScreen(posts);
}

void VLDKnollForumSectionViewController::addSection()
{
    auto *editor = new VLDKnollPostCreationViewController;
    editor->creationType = VLDKnollPostCreationViewController::kCreationTypeSection;
    editor->isEditing = false;
    // The sequence is the current number of sections; with 3 sections listed, a new section gets
    // sequence 3.
    editor->sectionSequence = qint64(m_sections.size());
    editor->delegate = editorDelegate();
    presentScreen(editor);
}

void VLDKnollForumSectionViewController::editSection(const QString &objectId)
{
    const Json section = sectionWithId(objectId);
    if (section.is_null())
        return;
    auto *editor = new VLDKnollPostCreationViewController;
    editor->creationType = VLDKnollPostCreationViewController::kCreationTypeSection;
    editor->isEditing = true;
    editor->section = section;
    // An edit also passes the current count, not the section's own position.
    editor->sectionSequence = qint64(m_sections.size());
    editor->delegate = editorDelegate();
    presentScreen(editor);
}

void VLDKnollForumSectionViewController::deleteSection(const QString &objectId)
{
    const Json section = sectionWithId(objectId);
    if (section.is_null())
        return;
    QPointer<VLDKnollForumSectionViewController> self(this);
    auto *sheet = new VLDAlertController(vld::json::string(section, "sectionName"), QString(),
                                         VLDAlertController::Style::ActionSheet);
    sheet->addAction(vld::ui::text("text_delete"), VLDAlertController::ActionStyle::Destructive, [self, section](const QStringList &) {
        // The spinner is hidden in both callbacks, and on success it is hidden before the screen
        // check, so it never stays on screen after the screen closes.
        NotificationManager::showLoadingSpinner();
        VLDForumCalls::deleteForumSection(
            section,
            [self, section](const Json &) {
                NotificationManager::hideLoadingSpinner();
                if (!self)
                    return;
                // The section is removed from the list by its "objectId" only after the server
                // reports success; on failure the list stays as it was.
                self->m_sections = VLDForumRecords::removingRecord(self->m_sections, VLDForumRecords::objectId(section));
                self->reloadData();
            },
            [](const Json &) {
                NotificationManager::hideLoadingSpinner();
                showRequestFailed();
            });
    });
    sheet->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    sheet->present();
}
