#pragma once

#include "sdk/VLDJson.h"
#include "ui/VLDPaintedText.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QToolButton;

/** The small pieces the forum's screens are built from. */
#include "ui/VLDOverlay.h"

namespace vld::forum {

/** The 69 profile pictures a participant picks from, by name, in the order they are offered. */
const QStringList &profileIconNames();
/** "icons8-cat-face-50.png" → "🐱": the emoji the picture is drawn as; empty for another name. */
QString profileIconEmoji(const QString &iconName);
/** "icons8-cat-face-50.png" → "Cat Face": the picture's readable name. */
QString profileIconTitle(const QString &iconName);

/** The author's name as shown: "forumNickName", else "screenName", else "No name". */
QString displayName(const Json &participant);

/** The records with `participant` as the "participant" of each one that the same participant wrote. */
Json replacingParticipant(const Json &records, const Json &participant);


/** The address of an attached image (an address text, or a file record's "url"), moved off local development servers. */
QUrl attachmentUrl(const Json &attachment);
/** Every attachment of a record that has an address. */
QList<QUrl> attachmentUrls(const Json &record);

using vld::ui::label;
/** A flat button showing the named picture in `tint`; `name` is its tooltip and accessible name. */
QToolButton *iconButton(const QString &imageName, const QString &name, const QColor &tint, int iconSize = 22);
/** The toast that tells the user a forum request failed. */
void showRequestFailed();
/**
 * Sends a request that loads a list through `VLDForumRequests`: `listed` receives the reply's
 * records; on a failure the toast shows. `finished` runs after either. Nothing runs once `owner`
 * is gone.
 */
void loadList(QObject *owner, const char *name, const Json &body, std::function<void(const Json &list)> listed,
              std::function<void()> finished);
/** A flat button with a text in `color`. */
QToolButton *textButton(const QString &text, const QColor &color, bool bold = false);
/** The system add button: a large "+" in the system blue, named for what it adds. */
QToolButton *addButton(const QString &name);
/** A flat button with a picture and a text beside it (a like or comment count). */
QToolButton *iconTextButton(const QString &imageName, const QString &text, const QColor &tint);

/** A frameless scroll area with a thin overlay-style scroll bar, its content on the area's own background. */
QScrollArea *scrollArea(QWidget *content);

/** A one-line label that ends in "…" when its text does not fit; the whole text is then its tooltip. */
class VLDElidedLabel : public QLabel
{
    Q_OBJECT
public:
    /** Shortens its text to fit by design: what does not fit ends in an ellipsis. */
    explicit VLDElidedLabel(QWidget *parent = nullptr) : QLabel(parent) { setProperty("vldElided", true); }
    explicit VLDElidedLabel(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent) { setProperty("vldElided", true); }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

/** Sets the screen colours (background, texts, fields) of the current appearance on `widget`. */
void applyScreenPalette(QWidget *widget, const QColor &background);

/**
 * A profile picture: the picture's emoji on a pale circle of a colour that belongs to the picture,
 * drawn in place of the picture files; the author's initials on a full circle for a name without
 * a picture (or on a system without an emoji font).
 */
class VLDForumAvatar : public QWidget, public vld::ui::PaintedTexts
{
    Q_OBJECT
public:
    explicit VLDForumAvatar(int diameter, QWidget *parent = nullptr);
    /** The profile picture's name ("icons8-…"), and the author's name for when there is none. */
    void setIcon(const QString &iconName, const QString &authorName = {});
    QString iconName() const { return m_iconName; }
    /** A selected picture has a ring in the system blue around it. */
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QList<vld::ui::PaintedText> paintedTexts() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /** The coloured disc, inside the ring when selected. */
    QRectF disc() const;

    int m_diameter;
    QString m_iconName;
    QString m_initials;
    QString m_emoji;
    QColor m_color;
    bool m_selected = false;
};

/** A rounded thumbnail of an attached image, loaded from its address (a file or the network); a tap opens it full screen. */
class VLDForumImageView : public QWidget
{
    Q_OBJECT
public:
    VLDForumImageView(const QUrl &url, const QSize &size, QWidget *parent = nullptr);
    QUrl url() const { return m_url; }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void load();

    QUrl m_url;
    QImage m_image;
};

/** A list row: its content on the row colour with a separator below; a click on it (not on its buttons) is `clicked`. */
class VLDForumRow : public QWidget
{
    Q_OBJECT
public:
    explicit VLDForumRow(QWidget *parent = nullptr);
    void setRecordId(const QString &objectId) { m_recordId = objectId; }
    QString recordId() const { return m_recordId; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_recordId;
    bool m_pressed = false;
};

/**
 * A scrolling column of rows with an optional footer text, centred and at most a given width.
 * With refreshing on, pulling the list down past its top (or the refresh key) asks for a reload.
 */
class VLDForumListView : public QWidget
{
    Q_OBJECT
public:
    explicit VLDForumListView(QWidget *parent = nullptr);

    /** Replaces the rows; the list owns them. */
    void setRows(const QList<QWidget *> &rows);
    QList<QWidget *> rows() const { return m_rows; }
    /** A text below the rows; empty hides it. */
    void setFooter(const QString &text, int points = 18);
    QString footer() const;
    void setRefreshEnabled(bool enabled) { m_refreshEnabled = enabled; }

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_rowsLayout;
    QLabel *m_footer;
    QList<QWidget *> m_rows;
    bool m_refreshEnabled = false;
    bool m_pulling = false;
    qreal m_pullStart = 0;
};

/**
 * The attachments of an editor: a row of thumbnails, each with a remove button, and the
 * picker that adds image files. Attachments are addresses: files the user picked, or the
 * images an edited post already has.
 */
class VLDForumAttachmentsView : public QWidget
{
    Q_OBJECT
public:
    /** Picks image files for `parent`'s window; returns their paths (none when cancelled). */
    using Picker = std::function<QStringList(QWidget *parent)>;

    explicit VLDForumAttachmentsView(QWidget *parent = nullptr);

    void setAttachments(const QList<QUrl> &urls);
    QList<QUrl> attachments() const { return m_urls; }
    /** The attached local files, JPEG-encoded in base64, as request bodies carry images. */
    Json encodedImages() const;
    /** The attached local files as pictures. */
    QList<QImage> images() const;

    /** Opens the picker and attaches what it returns. */
    void pickImages();
    /** Replaces the file dialog (a test's or a host's own picker); an empty picker restores it. */
    static void setPicker(Picker picker);

signals:
    void attachmentsChanged();

private:
    void rebuild();

    QList<QUrl> m_urls;
    QHBoxLayout *m_row;
};

} // namespace vld::forum
