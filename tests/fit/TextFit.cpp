/*
 * Finds the texts under a widget tree that do not fit where they are shown. needsOf picks a
 * measurer by widget kind (label, button, empty line edit's placeholder, list rows) or, for
 * widgets that report their own painted texts, measures each text against its rectangle. Each
 * measurer returns the size the text needs in the widget's font and the room it has. sightOf walks
 * the parents up to the root and tells whether a parent that does not scroll clips the widget.
 * textsThatDoNotFit combines both into one readable line per problem, with kSlack allowing for
 * pixel rounding.
 */
#include "TextFit.h"

#include "ui/VLDPaintedText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>
#include <optional>

namespace vld::test {

namespace {

// Layouts round to whole pixels while font metrics do not.
constexpr int kSlack = 1;

// One text's measured size against the rectangle it is given. Only paintedNeeds sets pastEdge.
struct Need
{
    QSize needed;
    QRect room;
    /** Drawn partly outside the widget that draws it. */
    bool pastEdge = false;
};

// With TextShowMnemonic, an ampersand marking a shortcut is measured as the underlined letter, not
// as a character of its own.
QSize textSize(const QFontMetrics &metrics, const QString &text)
{
    return metrics.size(Qt::TextShowMnemonic, text);
}

// Labels with no text, or showing a pixmap, have nothing to measure.
std::optional<Need> labelNeed(const QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return std::nullopt;
    // The room is the contents rect shrunk by the margin on every side: contents of 100x20 with
    // margin 4 leave 92x12.
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    // For AutoText the label guesses rich text the way Qt does, so the same guess is made here.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    if (rich) {
        // A document with zero margin, in the label's font, lays the HTML out as the label would.
        // It wraps to the room's width only when the label wraps.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        if (label->wordWrap())
            document.setTextWidth(room.width());
        needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    } else if (label->wordWrap()) {
        // The height is effectively unbounded so that wrapping can grow downward freely. A word
        // longer than the room still comes back wider than the room.
        needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, label->text()).size();
    } else {
        needed = textSize(label->fontMetrics(), label->text());
    }
    return Need{needed, room};
}

// Empty texts are skipped. With an icon, the need is the icon width plus 4 pixels plus the text
// width, and the taller of the two heights.
std::optional<Need> buttonNeed(QAbstractButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    QSize needed = textSize(button->fontMetrics(), button->text());
    if (!button->icon().isNull())
        needed = QSize(needed.width() + button->iconSize().width() + 4, qMax(needed.height(), button->iconSize().height()));
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QRect room = button->contentsRect();
    // Check boxes, radio buttons and push buttons get their text rectangle from the style, so the
    // indicator or bevel is not counted as room.
    if (qobject_cast<QCheckBox *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<QRadioButton *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (auto *push = qobject_cast<QPushButton *>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        // A tool button without an icon shows its text whatever its style.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull())
            return std::nullopt;
        // Text-only tool buttons, or ones without an icon, show just the text, so the icon
        // allowance is dropped. Other tool button styles keep the icon and text need against the
        // contents rect.
        if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly || button->icon().isNull())
            needed = textSize(button->fontMetrics(), button->text());
    } else {
        // A button of its own: a label inside shows its text (and is measured itself), or it
        // draws the text wrapped in its contents rect.
        for (const QLabel *label : button->findChildren<QLabel *>()) {
            // The same text on a visible child label is measured when that label itself is
            // visited, so the button is not measured a second time.
            if (label->isVisible() && label->text() == button->text())
                return std::nullopt;
        }
        // Measured wrapped to the contents width; only a word wider than the room, or the height,
        // can then fail.
        needed = button->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap | Qt::TextShowMnemonic,
                                                     button->text()).size();
    }
    return Need{needed, room};
}

/** Each text the widget draws itself against its rectangle, and whether it lands inside the widget. */
QList<std::pair<QString, Need>> paintedNeeds(const QWidget *widget, const vld::ui::PaintedTexts &painted)
{
    // Stands in for no limit: the width is bounded only for texts drawn with TextWordWrap.
    constexpr int kUnbounded = 1 << 20;
    QList<std::pair<QString, Need>> needs;
    for (const vld::ui::PaintedText &text : painted.paintedTexts()) {
        if (text.text.isEmpty())
            continue;
        const QRect room = text.rect.toRect();
        const QSize needed = QFontMetrics(text.font).boundingRect(QRect(0, 0, text.flags & Qt::TextWordWrap ? room.width() : kUnbounded,
                                                                        kUnbounded), text.flags, text.text).size();
        // The measured size is placed inside its rectangle by the text's own alignment flags, left
        // to right, to find where it is actually drawn.
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::Alignment(text.flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)), needed, room);
        // The widget's rect is grown by kSlack on each side. In a 100x40 widget, a 10-pixel text
        // placed at x 95 ends past 101 and counts as past the edge.
        const bool pastEdge = !widget->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(placed);
        needs.append({text.text, Need{needed, room, pastEdge}});
    }
    return needs;
}

std::optional<Need> placeholderNeed(QLineEdit *field)
{
    // A placeholder is only shown while the field is empty, so it is only measured then.
    if (!field->text().isEmpty() || field->placeholderText().isEmpty())
        return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(field);
    // The frame width counts only for framed fields, so that the style computes the same contents
    // rectangle the field uses.
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    room = room.marginsRemoved(field->textMargins());
    // The line edit keeps two pixels free on either side of its text.
    room.adjust(2, 0, -2, 0);
    return Need{textSize(field->fontMetrics(), field->placeholderText()), room};
}

/** Whether `area` lets its contents move in that direction, so that a part out of sight is not cut. */
bool scrolls(const QAbstractScrollArea *area, Qt::Orientation orientation)
{
    const Qt::ScrollBarPolicy policy = orientation == Qt::Horizontal ? area->horizontalScrollBarPolicy()
                                                                     : area->verticalScrollBarPolicy();
    const QScrollBar *bar = orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    // A bar that is allowed but has min equal to max, such as AsNeeded with content that fits,
    // counts as not scrolling.
    return policy != Qt::ScrollBarAlwaysOff && bar->maximum() > bar->minimum();
}

/**
 * The part of `widget` its parents let through, in its own coordinates, counting only parents that
 * do not scroll in that direction; empty when a scrolling parent hides it wholly.
 */
struct Sight
{
    // Set when some parent, scrolling or not, leaves nothing of the widget in view; the widget is
    // then skipped.
    bool outOfSight = false;
    // Set when a parent that does not scroll sideways clips the widget's width.
    bool cutAcross = false;
    bool cutDown = false;
};

// `rect` follows the widget's full rectangle into each parent's coordinates, while `visible` is
// also clipped by each parent in turn, the root included. A label 200 wide at x 150 in a 300-wide
// parent keeps 150 pixels, so it is cut across unless a scroll area below that parent scrolls
// sideways.
Sight sightOf(const QWidget *widget, const QWidget *root)
{
    Sight sight;
    QRect rect = widget->rect();
    QRect visible = rect;
    bool scrollsAcross = false;
    bool scrollsDown = false;
    for (const QWidget *child = widget; child != root && child->parentWidget(); child = child->parentWidget()) {
        const QWidget *parent = child->parentWidget();
        rect.translate(child->pos());
        visible.translate(child->pos());
        visible &= parent->rect();
        if (visible.isEmpty()) {
            sight.outOfSight = true;
            return sight;
        }
        // The parent is a scroll area's viewport, so its clipping in a scrolling direction only
        // hides what scrolling reveals. Once seen, a scroll direction stays set for every higher
        // ancestor.
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()); area && area->viewport() == parent) {
            scrollsAcross = scrollsAcross || scrolls(area, Qt::Horizontal);
            scrollsDown = scrollsDown || scrolls(area, Qt::Vertical);
        }
        if (!scrollsAcross && visible.width() < rect.width())
            sight.cutAcross = true;
        if (!scrollsDown && visible.height() < rect.height())
            sight.cutDown = true;
    }
    return sight;
}

QString describe(const QWidget *widget, const QString &text)
{
    // Class name, object name and at most the first 60 characters of the text, with whitespace
    // simplified, identify the widget in the report.
    return QStringLiteral("%1 '%2' \"%3\"").arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                                                 text.left(60).simplified());
}

/** The rows of a list in sight, each against its row; the chosen row is drawn bold. */
QList<std::pair<QString, Need>> listRowNeeds(const QListWidget *list)
{
    // An item view leaves a few pixels between a row's text and its edges.
    const int textMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    QList<std::pair<QString, Need>> needs;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        const QRect rect = list->visualItemRect(item);
        // Rows scrolled out of the viewport are not checked.
        if (!rect.intersects(list->viewport()->rect()))
            continue;
        QFont font = list->font();
        // The selected row is measured in DemiBold, because it is drawn bold and bold text is
        // wider.
        if (item->isSelected())
            font.setWeight(QFont::DemiBold);
        const QRect room = rect.adjusted(textMargin, 0, -textMargin, 0);
        const QFontMetrics metrics(font);
        // Wrapping lists are measured at the room's width, while others are measured as a single
        // line.
        const QSize needed = list->wordWrap() ? metrics.boundingRect(QRect(0, 0, room.width(), 0), Qt::TextWordWrap, item->text()).size()
                                              : textSize(metrics, item->text());
        needs.append({item->text(), Need{needed, room}});
    }
    return needs;
}

/** The texts `widget` shows, each with the room it has. */
QList<std::pair<QString, Need>> needsOf(QWidget *widget)
{
    // A widget that reports its painted texts is measured only through them, even if it is also a
    // label or button.
    if (auto *painted = dynamic_cast<const vld::ui::PaintedTexts *>(widget))
        return paintedNeeds(widget, *painted);
    std::optional<Need> need;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        need = labelNeed(label);
        text = label->text();
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        need = buttonNeed(button);
        text = button->text();
    } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        need = placeholderNeed(field);
        text = field->placeholderText();
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        // Lists report one entry per visible row rather than a single text.
        return listRowNeeds(list);
    }
    // Any other widget kind, or a measurer that found nothing, yields no texts.
    if (!need)
        return {};
    return {{text, *need}};
}

} // namespace

QStringList textsThatDoNotFit(QWidget *root)
{
    QStringList problems;
    // findChildren searches all descendants; the root is added so its own text is checked too.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // isVisible is false when the widget or any ancestor is hidden, and a true vldElided
        // property marks a text shortened on purpose.
        if (!widget->isVisible() || widget->property("vldElided").toBool())
            continue;
        const QList<std::pair<QString, Need>> needs = needsOf(widget);
        if (needs.isEmpty())
            continue;
        const Sight sight = sightOf(widget, root);
        if (sight.outOfSight)
            continue;
        for (const auto &[text, need] : needs) {
            // A text may overrun by up to kSlack. With room 97x17, a need of 98x17 passes and
            // 99x17 fails. A text that is too big reports only its size, not also the edge.
            if (need.needed.width() > need.room.width() + kSlack || need.needed.height() > need.room.height() + kSlack)
                problems << QStringLiteral("%1: needs %2x%3, has %4x%5").arg(describe(widget, text))
                                .arg(need.needed.width()).arg(need.needed.height()).arg(need.room.width()).arg(need.room.height());
            else if (need.pastEdge)
                problems << QStringLiteral("%1: drawn past the widget's edge").arg(describe(widget, text));
        }
        // One line per clipped widget, named by its first text. When both directions are cut, it
        // is reported as cut at the side.
        if (sight.cutAcross || sight.cutDown)
            problems << QStringLiteral("%1: cut off %2 by a parent").arg(describe(widget, needs.first().first),
                                                                          sight.cutAcross ? QStringLiteral("at the side") : QStringLiteral("below"));
    }
    return problems;
}

} // namespace vld::test
