/*
 * Builds the shared parts of the forum screens: helpers for profile pictures, author names,
 * attachment addresses, list requests and flat buttons, plus widgets for avatars, image
 * thumbnails, clickable rows, a pull-to-refresh list and an attachment editor. Profile pictures
 * are identified by file names but drawn as emoji from a fixed table, or as initials on a colour
 * picked from a palette. Network images go through one lazily created QNetworkAccessManager
 * parented to the application. QPointer guards mean that replies arriving after their widget is
 * destroyed do not touch it. The attachments view's only state is a list of URLs, and it rebuilds
 * its thumbnail strip from scratch on every change; a process-wide picker function can replace its
 * file dialog.
 */
#include "VLDForumWidgets.h"

#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QToolButton>

namespace vld::forum {

namespace {

// Thumbnail edge in pixels; the attachments strip's fixed height is this plus 8, which covers its
// 4-pixel top and bottom margins.
constexpr int kThumbnailSide = 96;
// Nominal remove-button side: the icon is drawn 4 pixels smaller and the button's geometry is 4
// larger, so the icon is 20 pixels and the hit area 28.
constexpr int kRemoveButtonSide = 24;
// JPEG quality, on Qt's 0 to 100 scale, used when attachments are encoded for requests.
constexpr int kJpegQuality = 80;
// Downward drag in pixels, measured from the press, that a pull must exceed before a refresh is
// requested.
constexpr int kPullToRefreshDistance = 70;

/** Soft, distinct colours for the placeholder profile pictures; white initials read on each. */
constexpr QRgb kAvatarColors[] = {0xFF5D8AA8, 0xFFE07A5F, 0xFF3D9970, 0xFF8E6CC9, 0xFFD9822B, 0xFF2E86AB,
                                  0xFFC05780, 0xFF6A994E, 0xFF9C6644, 0xFF4D7EA8, 0xFFB5838D, 0xFF457B9D};

// Takes the upper-cased first letter of at most the first two space-separated words, so "Cat Face"
// gives "CF" and "dolphin" gives "D". Empty parts are skipped, so word.at(0) always exists; a text
// with no words gives "?".
QString initialsOf(const QString &words)
{
    QString initials;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += word.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

// One manager for the whole process, created on first use; parenting it to qApp ties its lifetime
// to the application, so nothing deletes it by hand.
QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager(qApp);
    return *manager;
}

// Holds the picker set by setPicker; while it is an empty std::function, pickImages falls back to
// the file dialog.
VLDForumAttachmentsView::Picker &installedPicker()
{
    static VLDForumAttachmentsView::Picker picker;
    return picker;
}

// Multi-select open dialog filtered to common image extensions; it returns an empty list when
// cancelled.
QStringList pickWithFileDialog(QWidget *parent)
{
    return QFileDialog::getOpenFileNames(parent, QString(), QString(),
                                         vld::ui::text("text_images") + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
}

/** A colour emoji font when the system has one; without it profile pictures show their initials. */
QString emojiFamily()
{
    // Looks the family up once and caches it: a known family name is preferred, then the first
    // installed family whose name contains "Emoji" in any case; value(0) on an empty list yields
    // an empty string.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QStringLiteral("Noto Color Emoji")))
            return QStringLiteral("Noto Color Emoji");
        return families.filter(QStringLiteral("Emoji"), Qt::CaseInsensitive).value(0);
    }();
    return family;
}

// Pairs a file-name stem with the UTF-8 emoji drawn in place of that picture.
struct ProfileIcon
{
    const char *stem;
    const char *emoji;
};

/** The pictures a participant picks from, in the order they are offered, with the emoji each one is. */
constexpr ProfileIcon kProfileIcons[] = {
    {"ant", "🐜"}, {"baby-emoji", "👶"}, {"blow-fish", "🐡"}, {"bride-with-veil", "👰"}, {"bug", "🐛"},
    {"butterfly", "🦋"}, {"cat-face", "🐱"}, {"cherries", "🍒"}, {"chestnut", "🌰"}, {"child-emoji", "🧒"},
    {"crocodile", "🐊"}, {"deaf-man", "🧏‍♂️"}, {"dog", "🐕"}, {"dog-face", "🐶"}, {"dolphin", "🐬"},
    {"dragon-face", "🐲"}, {"ear-of-corn", "🌽"}, {"fish", "🐟"}, {"frog", "🐸"}, {"front-facing-baby-chick", "🐥"},
    {"girl-emoji", "👧"}, {"grapes", "🍇"}, {"guide-dog", "🦮"}, {"hatching-chick", "🐣"}, {"honeybee", "🐝"},
    {"kiwi", "🥝"}, {"lady-beetle", "🐞"}, {"lizard", "🦎"}, {"man", "👨"}, {"man-bald", "👨‍🦲"},
    {"man-beard", "🧔"}, {"man-office-worker", "👨‍💼"}, {"man-police-officer", "👮‍♂️"},
    {"man-wearing-turban", "👳‍♂️"}, {"man-with-chinese-cap", "👲"}, {"monkey", "🐒"}, {"monkey-face", "🐵"},
    {"octopus", "🐙"}, {"older-person", "🧓"}, {"pineapple", "🍍"}, {"pizza", "🍕"}, {"poodle", "🐩"},
    {"popcorn", "🍿"}, {"raccoon", "🦝"}, {"red-apple", "🍎"}, {"sauropod", "🦕"}, {"scorpion", "🦂"},
    {"shark", "🦈"}, {"snail", "🐌"}, {"snake", "🐍"}, {"spouting-whale", "🐳"}, {"t-rex", "🦖"}, {"tiger", "🐅"},
    {"tiger-face", "🐯"}, {"tropical-drink", "🍹"}, {"tropical-fish", "🐠"}, {"turkeycock", "🦃"}, {"turtle", "🐢"},
    {"watermelon", "🍉"}, {"whale", "🐋"}, {"wine-glass", "🍷"}, {"wolf", "🐺"}, {"woman-curly-hair", "👩‍🦱"},
    {"woman-facepalming", "🤦‍♀️"}, {"woman-frowning", "🙍‍♀️"}, {"woman-gesturing-no", "🙅‍♀️"},
    {"woman-gesturing-ok", "🙆‍♀️"}, {"woman-police-officer", "👮‍♀️"}, {"woman-shrugging", "🤷‍♀️"}
};

// Builds the picture's file name from its stem; these file names are the identifiers that
// profileIconNames lists and that the lookups below compare against.
QString iconFileName(const ProfileIcon &icon)
{
    return QStringLiteral("icons8-%1-50.png").arg(QLatin1String(icon.stem));
}

} // namespace

const QStringList &profileIconNames()
{
    // Built once from the table, so the list's order and indexes match kProfileIcons;
    // VLDForumAvatar uses those indexes to choose colours.
    static const QStringList names = [] {
        QStringList all;
        for (const ProfileIcon &icon : kProfileIcons)
            all << iconFileName(icon);
        return all;
    }();
    return names;
}

// Linear search by rebuilt file name; an unknown name returns an empty string, which the avatar
// treats as "no emoji".
QString profileIconEmoji(const QString &iconName)
{
    for (const ProfileIcon &icon : kProfileIcons) {
        if (iconFileName(icon) == iconName)
            return QString::fromUtf8(icon.emoji);
    }
    return {};
}

// Strips the fixed prefix and suffix, splits on dashes and capitalises each word, so a "dog-face"
// picture becomes "Dog Face". Skipping empty parts keeps word[0] valid when dashes are doubled. It
// accepts any text, not only names from the table.
QString profileIconTitle(const QString &iconName)
{
    QString stem = iconName;
    stem.remove(QStringLiteral("icons8-")).remove(QStringLiteral("-50.png"));
    QStringList words = stem.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

// The first non-empty value of the two keys wins; when both are missing or empty, the localised
// no-name text is returned.
QString displayName(const Json &participant)
{
    for (const char *key : {"forumNickName", "screenName"}) {
        const QString name = vld::json::string(participant, key);
        if (!name.isEmpty())
            return name;
    }
    return vld::ui::text("text_no_name");
}

// Works on a copy: a non-array input becomes an empty array, and a participant without an object
// id returns the copy unchanged. Each record whose author id equals the participant's id gets the
// whole participant object under "participant"; other records are left as they were.
Json replacingParticipant(const Json &records, const Json &participant)
{
    const QString participantId = VLDForumRecords::objectId(participant);
    Json replaced = records.is_array() ? records : Json::array();
    if (participantId.isEmpty())
        return replaced;
    for (Json &record : replaced) {
        if (VLDForumRecords::authorParticipantId(record) == participantId)
            record["participant"] = participant;
    }
    return replaced;
}

QUrl attachmentUrl(const Json &attachment)
{
    // A bare string attachment is wrapped into a one-key object, so the same string reader handles
    // both shapes.
    const QString address = attachment.is_string() ? vld::json::string(Json{{"url", attachment}}, "url")
                                                    : vld::json::string(attachment, "url");
    // An empty address yields an invalid QUrl, which attachmentUrls then drops.
    if (address.isEmpty())
        return {};
    return QUrl(VLDSurveyUtilities::developmentAddress(address));
}

QList<QUrl> attachmentUrls(const Json &record)
{
    QList<QUrl> urls;
    // Keeps the record's attachment order and leaves out any attachment without a usable address.
    for (const Json &attachment : vld::json::array(record, "attachments")) {
        const QUrl url = attachmentUrl(attachment);
        if (url.isValid())
            urls << url;
    }
    return urls;
}

void showRequestFailed()
{
    VLDSurveyUIUtilities::showToastMessage(vld::ui::text("msg_forum_request_failed"), 2.0);
}

void loadList(QObject *owner, const char *name, const Json &body, std::function<void(const Json &list)> listed,
              std::function<void()> finished)
{
    // The QPointer becomes null once owner is destroyed, so both callbacks can check it when the
    // reply arrives later.
    QPointer<QObject> alive(owner);
    VLDForumRequests::send(QLatin1String(name), body,
        [alive, listed, finished](const Json &reply) {
            if (!alive)
                return;
            listed(VLDForumRequests::listFromReply(reply));
            finished();
        },
        [alive, finished](const Json &) {
            showRequestFailed();
            if (alive)
                finished();
        });
}

// Returns an unparented button that the caller must place in a layout or give a parent.
QToolButton *iconButton(const QString &imageName, const QString &name, const QColor &tint, int iconSize)
{
    auto *button = new QToolButton;
    // The picture is all a sighted person gets; the name is what the pointer and a screen reader get.
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setIcon(VLDImages::named(imageName, tint));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; background: transparent; }"));
    return button;
}

QToolButton *textButton(const QString &text, const QColor &color, bool bold)
{
    auto *button = new QToolButton;
    button->setText(text);
    // Sized to its text: an icon-only tool button asks for no more room than its icon's.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // 17-point text, semi-bold only when bold is true.
    vld::ui::setPointSize(button, 17, bold ? QFont::DemiBold : QFont::Normal);
    // The second rule greys the text while the button is disabled.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; background: transparent; color: %1; }"
                                         "QToolButton:disabled { color: %2; }")
                              .arg(color.name(), VLDSurveyColor::base2GrayColor().name()));
    return button;
}

QToolButton *addButton(const QString &name)
{
    // Built as a text button, then enlarged to a light 30-point weight so that the plus sign reads
    // as an icon.
    QToolButton *button = textButton(QStringLiteral("+"), VLDSurveyColor::primaryColor());
    // "+" says nothing out loud: the pointer and a screen reader get what it adds.
    button->setToolTip(name);
    button->setAccessibleName(name);
    vld::ui::setPointSize(button, 30, QFont::Light);
    return button;
}

QToolButton *iconTextButton(const QString &imageName, const QString &text, const QColor &tint)
{
    // Starts from an icon button with an 18-pixel icon and adds the text beside it; the new style
    // sheet replaces iconButton's whole sheet, so the border, padding and background rules are
    // repeated with the text colour.
    QToolButton *button = iconButton(imageName, text, tint, 18);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(text);
    vld::ui::setPointSize(button, 14, QFont::Medium);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; background: transparent; color: %1; }")
                              .arg(VLDSurveyColor::base2TextColor().name()));
    return button;
}

QScrollArea *scrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(scroll);
    // The content's controls are the Tab stops; the area scrolls to the one that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // A resizable widget makes the content follow the viewport's width, and with the horizontal
    // bar off the area only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content paints a background, so the area shows its parent's
    // colour, such as the one applyScreenPalette sets.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    const QColor handle = VLDSurveyColor::base2GrayColor();
    // The handle is the gray colour at alpha 150, and the zero-height line rules remove the arrow
    // buttons.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, 150); border-radius: 2px; min-height: 30px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue()));
    return scroll;
}

// Paints the text itself instead of through QLabel: it always draws a single line, elided at the
// right to the contents width, in the palette's WindowText colour.
void VLDElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
    // What the ellipsis stands for shows on hovering.
    const QString tip = shown == text() ? QString() : text();
    // The tooltip is set only when it changes, because every paint recomputes it.
    if (toolTip() != tip)
        setToolTip(tip);
}

// Window takes the given background and fields take the third background colour. Auto-fill makes
// the widget paint the Window colour behind its children.
void applyScreenPalette(QWidget *widget, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, VLDSurveyColor::baseTextColor());
    palette.setColor(QPalette::Base, VLDSurveyColor::base3BackgroundColor());
    palette.setColor(QPalette::Text, VLDSurveyColor::baseTextColor());
    palette.setColor(QPalette::ButtonText, VLDSurveyColor::baseTextColor());
    palette.setColor(QPalette::PlaceholderText, VLDSurveyColor::base2GrayColor());
    palette.setColor(QPalette::Highlight, VLDSurveyColor::primaryColor());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// ---- VLDForumAvatar

VLDForumAvatar::VLDForumAvatar(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter)
{
    // A fixed square keeps the disc circular; setIcon with an empty name starts the avatar in the
    // no-picture state, with "?" as initials.
    setFixedSize(diameter, diameter);
    setIcon(QString());
}

void VLDForumAvatar::setIcon(const QString &iconName, const QString &authorName)
{
    m_iconName = iconName;
    // indexOf gives -1 for names not in the table, and that selects the author-name branch.
    const int index = int(profileIconNames().indexOf(iconName));
    const QString words = index >= 0 ? profileIconTitle(iconName) : authorName;
    m_initials = initialsOf(words);
    // The emoji is kept only when an emoji font exists; otherwise m_emoji stays empty and painting
    // falls back to the initials.
    m_emoji = emojiFamily().isEmpty() ? QString() : profileIconEmoji(iconName);
    // A known picture takes the colour at its table index modulo 12, so index 14 gets colour 2.
    // Any other name takes a hash of its words, so equal words get equal colours within the
    // process.
    const size_t colorIndex = index >= 0 ? size_t(index) : size_t(qHash(words));
    m_color = QColor::fromRgba(kAvatarColors[colorIndex % std::size(kAvatarColors)]);
    // The tooltip is the picture's title, or the author's name when there is no known picture.
    setToolTip(words);
    update();
}

void VLDForumAvatar::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QRectF VLDForumAvatar::disc() const
{
    // The half-pixel inset keeps the antialiased edge inside the widget. When selected, the disc
    // shrinks by 6 pixels on each side, leaving room for the 3-pixel ring drawn 2 pixels in.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    return m_selected ? circle.adjusted(6, 6, -6, -6) : circle;
}

// Describes the one text on the disc: the emoji at 55% of the disc's width, or the initials,
// semi-bold, at 40%, never below 8 pixels. For a 40-pixel unselected avatar the disc is 39 wide,
// so the emoji is 21 px and the initials 15 px.
QList<vld::ui::PaintedText> VLDForumAvatar::paintedTexts() const
{
    QFont font = this->font();
    if (!m_emoji.isEmpty()) {
        font.setFamily(emojiFamily());
        font.setPixelSize(qMax(8, int(disc().width() * 0.55)));
        return {{m_emoji, font, disc(), Qt::AlignCenter}};
    }
    font.setPixelSize(qMax(8, int(disc().width() * 0.4)));
    font.setWeight(QFont::DemiBold);
    return {{m_initials, font, disc(), Qt::AlignCenter}};
}

void VLDForumAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selection ring is drawn first, around the space left outside the shrunken disc.
    if (m_selected) {
        painter.setPen(QPen(VLDSurveyColor::primaryColor(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    painter.setPen(Qt::NoPen);
    // An emoji brings its own colours: it sits on a pale tint of the disc's colour.
    QColor fill = m_color;
    if (!m_emoji.isEmpty())
        fill.setAlphaF(0.22);
    painter.setBrush(fill);
    painter.drawEllipse(disc());
    painter.setPen(Qt::white);
    for (const vld::ui::PaintedText &mark : paintedTexts())
        vld::ui::drawText(painter, mark);
}

void VLDForumAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // Emits only when the release lands inside the widget, so dragging off it cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- VLDForumImageView

VLDForumImageView::VLDForumImageView(const QUrl &url, const QSize &size, QWidget *parent)
    : QWidget(parent), m_url(url)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    load();
}

// Local files load synchronously; other addresses load asynchronously. An invalid address or one
// without a scheme is never requested, and the placeholder stays.
void VLDForumImageView::load()
{
    if (m_url.isLocalFile()) {
        m_image.load(m_url.toLocalFile());
        return;
    }
    if (!m_url.isValid() || m_url.scheme().isEmpty())
        return;
    // The finished handler deletes the reply later whether or not the view still exists; the guard
    // protects only the write to m_image.
    QNetworkReply *reply = network().get(QNetworkRequest(m_url));
    QPointer<VLDForumImageView> guarded(this);
    QObject::connect(reply, &QNetworkReply::finished, reply, [guarded, reply] {
        reply->deleteLater();
        if (guarded && reply->error() == QNetworkReply::NoError) {
            // Data that does not decode leaves m_image null, so the placeholder keeps showing.
            guarded->m_image = QImage::fromData(reply->readAll());
            guarded->update();
        }
    });
}

void VLDForumImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 8, 8);
    // The clip path rounds the corners with an 8-pixel radius, for both the placeholder and the
    // image.
    painter.setClipPath(rounded);
    painter.fillRect(rect(), VLDSurveyColor::base5GrayColor());
    if (m_image.isNull()) {
        // Placeholder: a gray photo icon a third of the shorter side, centred; a 96×96 view gets a
        // 32-pixel icon.
        const int side = qMin(width(), height()) / 3;
        const QRect iconRect(QPoint(), QSize(side, side));
        painter.drawPixmap(iconRect.translated(rect().center() - iconRect.center()),
                           VLDImages::pixmap(QStringLiteral("photo.fill"), iconRect.size(), VLDSurveyColor::base2GrayColor(),
                                             devicePixelRatioF()));
        return;
    }
    // Fill the thumbnail, cropping what sticks out.
    const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // Centring gives a negative offset on the cropped axis: a 200×100 image in 96×96 scales to
    // 192×96 and is drawn from x = −48.
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.drawImage(target, m_image);
}

void VLDForumImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens the full-screen view only for a release inside the thumbnail and a valid address.
    if (rect().contains(event->position().toPoint()) && m_url.isValid())
        VLDSurveyUIUtilities::showFullScreenImageURL(m_url);
}

// ---- VLDForumRow

VLDForumRow::VLDForumRow(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void VLDForumRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A pressed row shows the darker gray until the release.
    painter.fillRect(rect(), m_pressed ? VLDSurveyColor::base5GrayColor() : VLDSurveyColor::base3BackgroundColor());
    // The one-pixel separator starts 16 pixels in from the left edge.
    painter.fillRect(QRect(16, height() - 1, width() - 16, 1), VLDSurveyColor::baseOpaqueSeparatorColor());
}

void VLDForumRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; a press with any other button clears it.
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void VLDForumRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs an armed press and a release inside the row; the pressed state is cleared
    // either way.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (click)
        emit clicked();
}

// ---- VLDForumListView

VLDForumListView::VLDForumListView(QWidget *parent)
    : QWidget(parent)
{
    // A page whose horizontal layout holds the column, which is limited to the readable width; the
    // column stacks the rows layout, the footer and a stretch that keeps both at the top.
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setMaximumWidth(vld::ui::style::kReadableWidth);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    m_footer = label(QString(), 18, QFont::Medium, VLDSurveyColor::base2TextColor());
    m_footer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_footer->setContentsMargins(24, 32, 24, 0);
    m_footer->hide();
    column->addWidget(m_footer);
    column->addStretch(1);
    centring->addWidget(m_column);
    m_scroll = scrollArea(page);
    // The filter on the viewport receives the presses and drags that drive pull to refresh.
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The platform refresh key emits refreshRequested only while refreshing is enabled.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, [this] {
        if (m_refreshEnabled)
            emit refreshRequested();
    });
}

// Old rows are hidden at once but deleted on a later event-loop pass, so a row whose own signal
// led to this call is not destroyed while that signal is delivered.
void VLDForumListView::setRows(const QList<QWidget *> &rows)
{
    for (QWidget *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows = rows;
    for (QWidget *row : rows)
        m_rowsLayout->addWidget(row);
}

void VLDForumListView::setFooter(const QString &text, int points)
{
    vld::ui::setPointSize(m_footer, points, QFont::Medium);
    m_footer->setText(text);
    // Empty text hides the footer, and footer() then returns an empty string.
    m_footer->setVisible(!text.isEmpty());
}

QString VLDForumListView::footer() const
{
    // isVisibleTo judges visibility relative to the list, so the answer does not depend on whether
    // the list itself is shown.
    return m_footer->isVisibleTo(this) ? m_footer->text() : QString();
}

bool VLDForumListView::eventFilter(QObject *watched, QEvent *event)
{
    // Other objects are ignored, and so is everything while refreshing is off; every event is
    // passed on, so ordinary scrolling still works.
    if (watched != m_scroll->viewport() || !m_refreshEnabled)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // A pull can only start from a press made while the list is scrolled to its top.
        m_pulling = m_scroll->verticalScrollBar()->value() == 0;
        m_pullStart = static_cast<QMouseEvent *>(event)->position().y();
    } else if (event->type() == QEvent::MouseMove && m_pulling) {
        // Fires once per press, because m_pulling is cleared. A press at y = 100 fires on a move
        // to 171 (a 71-pixel drag) but not on one to 170.
        if (static_cast<QMouseEvent *>(event)->position().y() - m_pullStart > kPullToRefreshDistance) {
            m_pulling = false;
            emit refreshRequested();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // A release ends any pull that never reached the distance.
        m_pulling = false;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- VLDForumAttachmentsView

VLDForumAttachmentsView::VLDForumAttachmentsView(QWidget *parent)
    : QWidget(parent)
{
    // A horizontal strip: the vertical scroll bar is off, and the height is one thumbnail plus the
    // margins.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kThumbnailSide + 8);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *strip = new QWidget;
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(8);
    scroll->setWidget(strip);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Builds the empty strip so its trailing stretch exists before any attachment is added.
    rebuild();
}

void VLDForumAttachmentsView::setAttachments(const QList<QUrl> &urls)
{
    // Every change, removals included, goes through here, so attachmentsChanged fires even when
    // the new list equals the old one.
    m_urls = urls;
    rebuild();
    emit attachmentsChanged();
}

void VLDForumAttachmentsView::rebuild()
{
    // Empties the layout, including the previous build's stretch item. Widgets are deleted later
    // because a removal comes from a button inside a thumbnail, and deleting at once would destroy
    // it while its click is still being handled.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int index = 0; index < m_urls.size(); ++index) {
        auto *thumbnail = new VLDForumImageView(m_urls.at(index), QSize(kThumbnailSide, kThumbnailSide));
        // The remove button becomes a child of the thumbnail, placed over its top-left corner: a
        // 28-pixel button around a 20-pixel icon.
        QToolButton *remove = iconButton(QStringLiteral("xmark.circle.fill"), vld::ui::text("text_delete"), QColor(0, 0, 0, 170), kRemoveButtonSide - 4);
        remove->setParent(thumbnail);
        remove->setObjectName(QStringLiteral("removeAttachment"));
        remove->setGeometry(2, 2, kRemoveButtonSide + 4, kRemoveButtonSide + 4);
        // Captures the address, not the index, so each button removes its own image; removeOne
        // drops only the first equal address.
        connect(remove, &QToolButton::clicked, this, [this, url = m_urls.at(index)] {
            QList<QUrl> kept = m_urls;
            kept.removeOne(url);
            setAttachments(kept);
        });
        m_row->addWidget(thumbnail);
    }
    m_row->addStretch(1);
}

// Each picture from images() is re-encoded as JPEG and stored as base64 text, so only local files
// appear here.
Json VLDForumAttachmentsView::encodedImages() const
{
    Json encoded = Json::array();
    for (const QImage &image : images()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", kJpegQuality);
        encoded.push_back(bytes.toBase64().toStdString());
    }
    return encoded;
}

QList<QImage> VLDForumAttachmentsView::images() const
{
    QList<QImage> pictures;
    for (const QUrl &url : m_urls) {
        QImage image;
        // Network addresses, and files that no longer load, are skipped, so the result can be
        // shorter than attachments().
        if (url.isLocalFile() && image.load(url.toLocalFile()))
            pictures << image;
    }
    return pictures;
}

void VLDForumAttachmentsView::pickImages()
{
    // A picker set through setPicker takes precedence over the file dialog.
    const QStringList paths = installedPicker() ? installedPicker()(this) : pickWithFileDialog(this);
    if (paths.isEmpty())
        return;
    QList<QUrl> urls = m_urls;
    // Appends new files after the existing attachments in the picker's order, skipping duplicates
    // and files Qt cannot decode.
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        // Only pictures Qt can read are attached: anything else would travel as an empty image.
        if (!QImage(path).isNull() && !urls.contains(url))
            urls << url;
    }
    setAttachments(urls);
}

void VLDForumAttachmentsView::setPicker(Picker picker)
{
    // Static state shared by every attachments view in the process.
    installedPicker() = std::move(picker);
}

} // namespace vld::forum
