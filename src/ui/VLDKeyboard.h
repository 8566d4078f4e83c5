#pragma once

class QLineEdit;

/** The kind of text a one-line field takes; fields that take digits refuse anything else. */
enum class VLDKeyboardType { Default, EmailAddress, PhonePad, NumberPad, DecimalPad };

namespace vld::ui {

/**
 * Gives `field` the input hints of the keyboard (used by on-screen keyboards) and, for the
 * digit keyboards, a validator that refuses what that keyboard could not type.
 */
void applyKeyboard(QLineEdit *field, VLDKeyboardType type);

} // namespace vld::ui
