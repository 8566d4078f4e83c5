#pragma once

class QEvent;
class QLineEdit;

/** The kind of text a one-line field takes; fields that take digits refuse anything else. */
enum class VLDKeyboardType { Default, EmailAddress, PhonePad, NumberPad, DecimalPad };

namespace vld::ui {

/**
 * Gives `field` the input hints of the keyboard (used by on-screen keyboards) and, for the
 * digit keyboards, a validator that refuses what that keyboard could not type.
 */
void applyKeyboard(QLineEdit *field, VLDKeyboardType type);

/**
 * Whether losing the focus this way ends editing: moving to another control does, while the
 * window losing the focus to another application or to a menu or pop-up of its own does not
 * (the person comes back to the text as it was).
 */
bool focusLossEndsEditing(const QEvent *focusOut);

} // namespace vld::ui
