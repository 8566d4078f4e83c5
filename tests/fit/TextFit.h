#pragma once

#include <QStringList>

class QWidget;

namespace vld::test {

/**
 * Every text under `root` (the root included) that does not fit the widget that shows it, one line
 * each ("QLabel 'name' "text": needs 120x17, has 96x17"): labels (wrapped where the label wraps,
 * rich text laid out as the label lays it out), button, check box and radio button texts, and the
 * placeholders of empty line edits, the rows of lists in sight (the age picker's), measured with the widget's own font against its contents rect;
 * and the texts a widget draws itself (vld::ui::PaintedTexts), each measured with its font and
 * flags against its rectangle, which has to lie inside the widget.
 * A text whose widget is cut off by a parent that does not scroll in that direction counts too.
 * Widgets that are hidden or scrolled wholly out of sight are not looked at; a widget whose
 * "vldElided" property is true shortens its text by design and is left out.
 */
QStringList textsThatDoNotFit(QWidget *root);

} // namespace vld::test
