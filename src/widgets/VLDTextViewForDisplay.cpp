/*
 * Turns survey text into a styled, read-only rich label. First the [["name"]] placeholders are
 * filled from the participant JSON. The result is parsed as HTML or plain text into a scratch
 * QTextDocument, every block and run is restyled, and the document's HTML is handed to QLabel.
 * QLabel does not open links itself: they arrive through linkActivated, and openLink chooses
 * between the link sheet and the system handler. showURLOpenOptionsWithExternalBrowser must be
 * called before a tap for the sheet to appear.
 */
#include "VLDTextViewForDisplay.h"

#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

VLDTextViewForDisplay::VLDTextViewForDisplay(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Off so that linkActivated reaches openLink instead of QLabel opening the address itself.
    setOpenExternalLinks(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, &VLDTextViewForDisplay::openLink);
}

QString VLDTextViewForDisplay::replacingPlaceholders(const QString &text, const Json &participant)
{
    // A non-object or empty participant leaves the text untouched, placeholders and all.
    if (!participant.is_object() || participant.empty())
        return text;
    // The lazy .*? keeps two placeholders on one line apart; for [["age"]], group 1 is age and
    // group 0 is the whole [["age"]].
    static const QRegularExpression placeholder(QStringLiteral(R"re(\[\["(.*?)"\]\])re"));
    // Keyed by the full placeholder, so a placeholder that appears several times keeps one entry.
    QHash<QString, QString> mapped;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text)) {
        const QString name = match.captured(1);
        const Json &value = vld::json::member(participant, vld::json::key(name));
        // Numbers go through QString::number, so 30 is written as 30; other values take their
        // string form.
        const QString valueText = value.is_number() ? QString::number(vld::json::toNumber(value)) : vld::json::toString(value);
        // A placeholder whose value text is empty is left in the text as written.
        if (!name.isEmpty() && !valueText.isEmpty())
            mapped.insert(match.captured(0), valueText);
    }
    QString replaced = text;
    // Each distinct placeholder is replaced at every place it occurs.
    for (auto it = mapped.cbegin(); it != mapped.cend(); ++it)
        replaced.replace(it.key(), it.value());
    return replaced;
}

void VLDTextViewForDisplay::setText(const QString &text, int fontSize, int weight, const QColor &textColor, double lineSpace)
{
    // Returns before anything is touched, so the label keeps what it showed.
    if (text.isEmpty())
        return;
    const QString filled = replacingPlaceholders(text, participant);
    QTextDocument document;
    // Plain text keeps each of its lines as a separate block, so its line breaks survive.
    if (Qt::mightBeRichText(filled))
        document.setHtml(filled);
    else
        document.setPlainText(filled);

    QFont regular = font();
    regular.setPixelSize(vld::ui::textPixels(fontSize));
    regular.setWeight(QFont::Weight(weight));
    const QColor linkColor = VLDSurveyColor::primaryColor();
    bool hasLinks = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor blockCursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        // Proportional height is a percentage: a lineSpace of 1.2 becomes 120.
        blockFormat.setLineHeight(lineSpace * 100, QTextBlockFormat::ProportionalHeight);
        blockFormat.setAlignment(Qt::AlignLeft);
        blockCursor.setBlockFormat(blockFormat);
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            QTextCharFormat format = piece.charFormat();
            // Only bold and italic carry over from the source runs; size, family and colour are
            // replaced by the given ones.
            const bool bold = format.fontWeight() >= QFont::Bold;
            const bool italic = format.fontItalic();
            QFont runFont = regular;
            // A weight of Bold or more makes every run bold.
            runFont.setBold(bold || weight >= QFont::Bold);
            runFont.setItalic(italic);
            format.setFont(runFont, QTextCharFormat::FontPropertiesAll);
            const bool link = format.isAnchor();
            hasLinks = hasLinks || link;
            // Links take the primary colour and an underline; every other run takes textColor and
            // loses any underline.
            format.setForeground(link ? linkColor : textColor);
            format.setFontUnderline(link);
            // Selects exactly the fragment's characters, so the format applies to that run alone.
            QTextCursor cursor(&document);
            cursor.setPosition(piece.position());
            cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    // Tab stops only where there is a link to follow; plain text stays selectable with the mouse.
    setTextInteractionFlags(hasLinks ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
    setFocusPolicy(hasLinks ? Qt::StrongFocus : Qt::NoFocus);
    QLabel::setText(document.toHtml());
}

void VLDTextViewForDisplay::showURLOpenOptionsWithExternalBrowser(bool external)
{
    // Only flags: they take effect on the next tapped link.
    m_linkOptions = true;
    m_externalBrowser = external;
}

void VLDTextViewForDisplay::openLink(const QString &link)
{
    const QUrl url(link);
    if (m_linkOptions) {
        // The sheet gets the external flag to decide whether the system browser is offered.
        VLDSurveyUIUtilities::showURLOpeningOptionExternal(url, m_externalBrowser);
        return;
    }
    // The desktop has no in-application browser: every link goes to the system's handler.
    QDesktopServices::openUrl(url);
}
