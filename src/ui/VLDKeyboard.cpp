#include "VLDKeyboard.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vld::ui {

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
        allowed = QStringLiteral("[0-9]*([.,][0-9]*)?");
        break;
    }
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), field));
}

} // namespace vld::ui
