/*
 * Builds the screen where a user sets a forum nickname and picks one profile icon, then saves
 * both. The constructor lays out a scrollable page with a line edit and a grid of avatar cells,
 * and `IconGridFlow` rearranges that grid whenever the scroll viewport changes width. Both fields
 * start from the shared identity's participant. Icon clicks and text edits both go through
 * `updateSaveButton`, which decides whether `save` may run. `save` sends the profile; on success
 * it updates the identity only when a participant already exists, dismisses the screen and then
 * calls the delegate's `didCreateForumProfile`.
 */
#include "VLDKnollForumProfileViewController.h"

#include "VLDForumIdentity.h"
#include "VLDForumRequests.h"
#include "VLDForumWidgets.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QEvent>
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
constexpr int kFewestIconColumns = 3;
constexpr int kIconSpacing = 4;
/** The grid's own margins and those of the row it sits in, on either side. */
constexpr int kGridInset = 8 + 16;

/** Lays the cells out again whenever `watched` changes width, in as many columns as fit. */
class IconGridFlow final : public QObject
{
public:
    // Parented to the grid layout, so the flow object lives exactly as long as the layout it
    // rearranges. The constructor lays the cells out once at the widest count, because `m_columns`
    // starts at 0.
    IconGridFlow(QWidget *watched, QGridLayout *grid, QList<QWidget *> cells)
        : QObject(grid), m_grid(grid), m_cells(std::move(cells))
    {
        watched->installEventFilter(this);
        place(kIconColumns);
    }

protected:
    // Returns false so the watched viewport still handles its own resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // n icons need n * side + (n - 1) * spacing, which equals n * (side + spacing) -
            // spacing, so adding one spacing lets a plain division count them. For a width of 300:
            // room = 300 - 48 + 4 = 256, and 256 / 56 = 4 columns. A width of 200 gives 2, raised
            // to 3; a width of 400 gives 6, capped at 5.
            const int room = static_cast<QWidget *>(watched)->width() - 2 * kGridInset + kIconSpacing;
            place(qBound(kFewestIconColumns, room / (kIconSide + kIconSpacing), kIconColumns));
        }
        return false;
    }

private:
    void place(int columns)
    {
        // Most resizes leave the column count unchanged, and in that case the cells are not
        // reshuffled.
        if (columns == m_columns)
            return;
        m_columns = columns;
        // Every cell is taken out first, so no two cells ever share a grid position while the new
        // layout is built. Index i then goes to row i / columns and column i % columns; with 4
        // columns, index 5 lands at row 1, column 1.
        for (QWidget *cell : std::as_const(m_cells))
            m_grid->removeWidget(cell);
        for (int index = 0; index < m_cells.size(); ++index)
            m_grid->addWidget(m_cells.at(index), index / columns, index % columns);
    }

    QGridLayout *m_grid;
    QList<QWidget *> m_cells;
    int m_columns = 0;
};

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
    m_nickName->setAccessibleName(m_nickName->placeholderText());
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
    gridLayout->setHorizontalSpacing(kIconSpacing);
    gridLayout->setVerticalSpacing(12);
    const QStringList &names = profileIconNames();
    QList<QWidget *> cells;
    for (int index = 0; index < names.size(); ++index) {
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(3);
        auto *icon = new VLDForumAvatar(kIconSide);
        icon->setIcon(names.at(index));
        icon->setCursor(Qt::PointingHandCursor);
        // Each click handler captures the icon's name, not its index, so selection goes by name.
        connect(icon, &VLDForumAvatar::clicked, this, [this, name = names.at(index)] { selectIcon(name); });
        m_icons << icon;
        cellLayout->addWidget(icon, 0, Qt::AlignHCenter);
        // The caption is as wide as its column and ends in an ellipsis where it is longer.
        auto *caption = new vld::forum::VLDElidedLabel(profileIconTitle(names.at(index)));
        vld::ui::setPointSize(caption, 10);
        QPalette captionPalette = caption->palette();
        captionPalette.setColor(QPalette::WindowText, VLDSurveyColor::base2TextColor());
        caption->setPalette(captionPalette);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cellLayout->addWidget(caption);
        cells << cell;
    }
    auto *gridRow = new QVBoxLayout;
    gridRow->setContentsMargins(16, 0, 16, 0);
    gridRow->addWidget(grid);
    layout->addLayout(gridRow);
    layout->addStretch(1);
    vld::ui::style::keepReadableColumn(page);

    QScrollArea *scroll = scrollArea(page);
    contentLayout()->addWidget(scroll);
    // As many columns as the visible width holds: the page itself is held as wide as its grid.
    new IconGridFlow(scroll->viewport(), gridLayout, cells);

    const Json &participant = VLDForumIdentity::shared().participant();
    m_nickName->setText(vld::json::string(participant, "forumNickName"));
    // A missing or unknown emoji yields no selection, so Save stays disabled until the user picks
    // an icon.
    selectIcon(vld::json::string(participant, "forumEmoji"));
    connect(m_nickName, &QLineEdit::textChanged, this, &VLDKnollForumProfileViewController::updateSaveButton);
    updateSaveButton();
}

void VLDKnollForumProfileViewController::selectIcon(const QString &iconName)
{
    // A name that is not among the profile icons, the empty name included, clears the selection
    // instead of being kept.
    m_selectedIcon = profileIconNames().contains(iconName) ? iconName : QString();
    for (VLDForumAvatar *icon : std::as_const(m_icons))
        icon->setSelected(icon->iconName() == m_selectedIcon && !m_selectedIcon.isEmpty());
    updateSaveButton();
}

void VLDKnollForumProfileViewController::updateSaveButton()
{
    // The length is counted in QString units. Both conditions must hold, so a 1-character nickname
    // with an icon, or any nickname with no icon, keeps Save off.
    m_save->setEnabled(m_nickName->text().size() >= kMinimumNickNameLength && !m_selectedIcon.isEmpty());
}

void VLDKnollForumProfileViewController::save()
{
    // This guard makes `save` a no-op when called directly while the form is incomplete or a
    // request is already running.
    if (!m_save->isEnabled())
        return;
    // Disabling the button for the duration of the request prevents the profile from being sent
    // twice.
    m_save->setEnabled(false);
    // The reply can arrive after the screen has closed, so both callbacks check the QPointer
    // before touching the screen.
    QPointer<VLDKnollForumProfileViewController> self(this);
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kSaveProfile),
        VLDForumRequests::saveProfileBody(m_nickName->text(), m_selectedIcon),
        [self](const Json &participant) {
            if (!self)
                return;
            if (!VLDForumRequests::isRecord(participant)) {
                // Recomputing the button's state here, rather than simply enabling it, keeps it
                // consistent with the form's current contents.
                self->updateSaveButton();
                showRequestFailed();
                return;
            }
            // Only a participant takes the profile: a record without the forum's features would
            // shut an administrator out of the forum.
            VLDForumIdentity &identity = VLDForumIdentity::shared();
            if (identity.hasParticipant())
                identity.setParticipant(participant);
            // The delegate is copied to a local before `dismiss`, so the notification that follows
            // does not read it through the dismissed screen.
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
