/*
 * Makes a plain-text multi-line editor that tracks whether it is being edited through its focus
 * events and keeps one line spacing on every paragraph. setText stores the spacing as extra
 * distance between lines and applies it. Every later document change applies it again, with the
 * document's signals blocked so the restyling does not set itself off. The Done bar calls
 * endEditing and only then sends didPressDone.
 */
#include "VLDTextViewForInput.h"

#include "VLDAccessoryToolbar.h"
#include "VLDPaletteColour.h"
#include "ui/VLDKeyboard.h"
#include "ui/VLDOverlay.h"

#include <QTextBlock>
#include <QTextCursor>

VLDTextViewForInput::VLDTextViewForInput(QWidget *parent)
    : QTextEdit(parent),
      toolbar(new VLDAccessoryToolbar(this))
{
    // Pasted HTML arrives as plain text, so only the spacing set here applies.
    setAcceptRichText(false);
    // Tab moves on to the next control, as everywhere else in a form.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    // The insets are viewport margins around the document, whose own margin is set to zero.
    setViewportMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
    document()->setDocumentMargin(0);
    vld::widgets::setColour(this, QPalette::Base, Qt::transparent);
    toolbar->addDoneButton();
    connect(toolbar, &VLDAccessoryToolbar::donePressed, this, [this] {
        endEditing();
        emit didPressDone();
    });
    // Typed text keeps the spacing of the paragraph it goes into.
    connect(document(), &QTextDocument::contentsChanged, this, &VLDTextViewForInput::applyLineSpacing);
}

void VLDTextViewForInput::setText(const QString &text, int points, int weight, const QColor &color, double lineSpaceFactor)
{
    vld::ui::setPointSize(this, points, weight);
    vld::widgets::setColour(this, QPalette::Text, color);
    // Extra distance between lines: factor 1.5 at 16 points gives 8, and factor 1 gives 0.
    m_lineSpacing = (lineSpaceFactor - 1) * points;
    setPlainText(text);
    applyLineSpacing();
}

void VLDTextViewForInput::applyLineSpacing()
{
    // Blocked so that setting block formats does not fire contentsChanged and call this method
    // again.
    const QSignalBlocker blocker(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Blocks already at this spacing are skipped; the +1 keeps qFuzzyCompare usable when the
        // spacing is zero.
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && qFuzzyCompare(format.lineHeight() + 1, m_lineSpacing + 1))
            continue;
        format.setAlignment(Qt::AlignLeft);
        format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
        QTextCursor(block).setBlockFormat(format);
    }
}

int VLDTextViewForInput::contentHeight() const
{
    // The laid-out height at the width set in resizeEvent, rounded up, plus the top and bottom
    // insets.
    return int(std::ceil(document()->size().height())) + 2 * kVerticalInset;
}

void VLDTextViewForInput::endEditing()
{
    // With focus, clearing it hands the ending to focusOutEvent; without focus, a still-set
    // editing flag is ended here.
    if (hasFocus())
        clearFocus();
    else if (m_editing) {
        m_editing = false;
        emit didEndEditing();
    }
}

void VLDTextViewForInput::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // Focus coming back while editing is still on sends no second didBeginEditing.
    if (m_editing)
        return;
    m_editing = true;
    emit didBeginEditing();
}

void VLDTextViewForInput::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A focus loss that focusLossEndsEditing rejects leaves editing on.
    if (!m_editing || !vld::ui::focusLossEndsEditing(event))
        return;
    m_editing = false;
    emit didEndEditing();
}

void VLDTextViewForInput::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Wraps the text to the viewport width, inside the insets, so contentHeight follows the
    // visible width.
    document()->setTextWidth(viewport()->width());
}
