/*
 * Sets up one-line fields for each keyboard type with Qt input-method hints and, for the digit
 * pads, a regular-expression validator. It also decides from a focus-out event's reason whether
 * editing ends.
 */
#include "VLDKeyboard.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vld::ui {

// Default and EmailAddress return early with no validator, which drops any validator set by an
// earlier call. The three digit pads fall through to share one validator.
void applyKeyboard(QLineEdit *field, VLDKeyboardType type)
{
    QString allowed;
    switch (type) {
    case VLDKeyboardType::Default:
        field->setInputMethodHints(Qt::ImhNone);
        field->setValidator(nullptr);
        return;
    case VLDKeyboardType::EmailAddress:
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        field->setValidator(nullptr);
        return;
    case VLDKeyboardType::PhonePad:
        field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        allowed = QStringLiteral("[0-9+*#(),;. -]*");
        break;
    case VLDKeyboardType::NumberPad:
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        allowed = QStringLiteral("[0-9]*");
        break;
    case VLDKeyboardType::DecimalPad:
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Accepts digits with at most one '.' or ',' separator. "12", "12." and "12,5" pass, while
        // "1.2.3" is refused.
        allowed = QStringLiteral("[0-9]*([.,][0-9]*)?");
        break;
    }
    // Parented to the field, so the validator is deleted with it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), field));
}

bool focusLossEndsEditing(const QEvent *focusOut)
{
    // The event must be a QFocusEvent, because it is cast without a check.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(focusOut)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace vld::ui
