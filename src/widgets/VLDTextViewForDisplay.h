#pragma once

#include "sdk/VLDJson.h"

#include <QColor>
#include <QLabel>

/**
 * Read-only rich text: a question's text, a section's description. Text that looks like HTML
 * is read as HTML, anything else as plain text with its line breaks kept; bold and italic runs
 * keep their style, everything else takes the given font, colour and line spacing. Links are
 * blue and underlined and can be tapped.
 */
class VLDTextViewForDisplay : public QLabel
{
    Q_OBJECT
public:
    explicit VLDTextViewForDisplay(QWidget *parent = nullptr);

    /**
     * Shows `text` at `fontSize` points and `weight`, with lines `lineSpace` times the font size
     * apart (1.2 leaves a fifth of the size between lines). An empty text changes nothing.
     */
    void setText(const QString &text, int fontSize, int weight, const QColor &textColor, double lineSpace);
    /** A tapped link then offers the link sheet (copy, open, and the system browser when `external`). */
    void showURLOpenOptionsWithExternalBrowser(bool external);

    /** `text` with every [["name"]] whose name has a non-empty value in `participant` replaced by it. */
    static QString replacingPlaceholders(const QString &text, const Json &participant);

    /** Values for the [["name"]] placeholders of the text. */
    Json participant = Json::object();

private:
    void openLink(const QString &link);

    bool m_linkOptions = false;
    bool m_externalBrowser = false;
};
