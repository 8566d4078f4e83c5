/*
 * Drives a short-form open-end row. setCell works out from the open-end rule how many lines to
 * show and how many are required. It builds the rows once, then seeds currentAnswers with one
 * empty text per line before copying in any stored answer. Each row is a dot and a text field
 * whose tag and captured index are its line number. Leaving a field runs it through the validation
 * manager: an accepted entry is stored at its index and the whole array is reported. A refused one
 * shows a toast and is cleared afterwards unless it was retyped.
 */
#include "ShortFormTableViewCell.h"

#include "VLDTextField.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kRowHeight = 50;
constexpr int kFieldHeight = 32;
constexpr int kSideInset = 30;
constexpr int kDotSide = 4; // 3.5 points, drawn antialiased in a 4-point box
constexpr double kDotDiameter = 3.5;
constexpr int kDotSpacing = 10;
constexpr int kBottomLineDistance = 4;
constexpr double kBottomLineOpacity = 0.5;
// Passed to the toast as its duration; the refused text is cleared in the toast's callback.
constexpr double kInvalidToastSeconds = 2;

/** The small round mark in front of a line. */
class Dot : public QWidget
{
public:
    explicit Dot(const QColor &color)
        : m_color(color)
    {
        setFixedSize(kDotSide, kDotSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // The 3.5-point circle is centred in the 4-point box, so its corner sits at 2 - 1.75 =
        // 0.25 on each axis.
        painter.drawEllipse(QRectF(QPointF(kDotSide / 2.0, kDotSide / 2.0) - QPointF(kDotDiameter / 2, kDotDiameter / 2),
                                   QSizeF(kDotDiameter, kDotDiameter)));
    }

private:
    QColor m_color;
};

QString sdkText(const char *key)
{
    // Looks up one of the fixed SDK keys used by the rows.
    return VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(key));
}

} // namespace

void ShortFormTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    const VLDSurveyRule &rule = data->openEndRule;
    // A positive shortFormCount wins; otherwise the rule's maximum is used, e.g. count 0 with max
    // 3 gives three lines.
    shortFormCount = rule.shortFormCount >= 1 ? rule.shortFormCount : rule.maxShortFormCount;
    // A rule that names no count would leave nothing to type into, and a required question could
    // then never be answered: one line is the least a short form shows.
    shortFormCount = qMax(shortFormCount, 1);
    // A zero or negative minimum marks no line as required.
    minCount = rule.minShortFormCount > 0 ? rule.minShortFormCount : 0;
    // Rows are built once, with the count of the first setCell; later calls keep the existing
    // fields even if the count changes.
    if (!textFieldArea)
        buildRows();

    // Every line starts as an empty text, so storeEntry has a slot for each one.
    currentAnswers = Json::array();
    for (int index = 0; index < shortFormCount; ++index)
        currentAnswers.push_back("");
    if (!hasStoredAnswer())
        return;
    // A stored answer replaces the array wholesale and may be shorter or longer than the line
    // count. Only the lines both have are filled, and storeEntry pads the array again when a later
    // line is stored.
    currentAnswers = data->answer;
    for (int index = 0; index < fields.size() && index < int(currentAnswers.size()); ++index)
        fields.at(index)->setText(vld::json::toString(currentAnswers[size_t(index)]));
}

void ShortFormTableViewCell::buildRows()
{
    textFieldArea = new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, 0, VLDStackView::Distribution::Fill);
    for (int index = 0; index < shortFormCount; ++index)
        textFieldArea->addArrangedSubview(makeRow(index));
    controlsArea(0)->addArrangedSubview(textFieldArea);
}

QWidget *ShortFormTableViewCell::makeRow(int index)
{
    const QString answerText = sdkText("text_write_your_answer");
    QColor dotColor = VLDSurveyColor::base2GrayColor();
    QString placeholder = answerText;
    if (minCount > 0) {
        const bool required = index < minCount;
        dotColor = required ? VLDSurveyColor::baseTextColor() : VLDSurveyColor::base4GrayColor();
        if (required)
            placeholder = QStringLiteral("%1 (%2)").arg(answerText, sdkText("text_required"));
    }

    auto *field = new VLDTextField(placeholder);
    // The tag matches the field's position in fields.
    vld::ui::setTag(field, index);
    field->setFixedHeight(kFieldHeight);
    QColor line = VLDSurveyColor::base2GrayColor();
    line.setAlphaF(kBottomLineOpacity);
    field->setBottomLine(line, kBottomLineDistance);
    configureKeyboard(field, index);
    connect(field, &VLDTextField::didBeginEditing, this, [] { VLDCommonFeedbackManager::shared().lightImpackFeedback(); });
    // Each handler captures its own index, so leaving a line validates and stores only that line.
    connect(field, &VLDTextField::didEndEditing, this, [this, index] { didEndEditingRow(index); });
    // Next and the custom toolbar button both move on; from the last line focusRow gets an index
    // past the end and ignores it.
    connect(field, &VLDTextField::didPressNext, this, [this, index] { focusRow(index + 1); });
    connect(field, &VLDTextField::didPressCustomButton, this, [this, index] { focusRow(index + 1); });
    fields.append(field);

    auto *row = new QWidget;
    row->setFixedHeight(kRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kSideInset - 16, 0, kSideInset - 16, 0); // the controls' column is inset 16 already
    layout->setSpacing(kDotSpacing);
    layout->addWidget(new Dot(dotColor), 0, Qt::AlignVCenter);
    layout->addWidget(field, 1, Qt::AlignVCenter);
    return row;
}

void ShortFormTableViewCell::configureKeyboard(VLDTextField *field, int index) const
{
    // An empty or unknown keyboard type falls back to the default keyboard.
    const QString &keyboard = data->openEndRule.keyboardType;
    if (keyboard == u"email")
        field->setKeyboardType(VLDKeyboardType::EmailAddress);
    else if (keyboard == u"number")
        field->setKeyboardType(VLDKeyboardType::NumberPad);
    else
        field->setKeyboardType(VLDKeyboardType::Default);
    // Only the last line gets Done; every other line gets a Next toolbar button and return key,
    // which focus the line below.
    const bool last = index == shortFormCount - 1;
    if (last) {
        field->addDoneAccessoryView();
        field->setReturnKey(VLDTextField::ReturnKey::Done);
    } else {
        field->addCustomToolBarButton(sdkText("text_next"), false);
        field->setReturnKey(VLDTextField::ReturnKey::Next);
    }
}

void ShortFormTableViewCell::focusRow(int index)
{
    // An index past the last field does nothing, which is how Next ends on the last line.
    if (index < fields.size())
        fields.at(index)->beginEditing();
}

void ShortFormTableViewCell::didEndEditingRow(int index)
{
    VLDTextField *field = fields.at(index);
    // The entry is checked against the open-end rule; the returned text, not the field's, is what
    // gets stored.
    const std::optional<QString> accepted = VLDSurveyValidationManager::acceptedShortFormEntry(field->text(), data->openEndRule);
    if (accepted) {
        storeEntry(index, *accepted);
        return;
    }
    // The toast callback runs later, so it keeps a guarded pointer and the refused text to compare
    // against.
    const QPointer<ShortFormTableViewCell> self(this);
    const QString refused = field->text();
    VLDSurveyUIUtilities::showToastMessage(VLDSurveyUtilities::localizedStringFromHostTable(QLatin1String(kInvalidAnswerToastKey)),
                                           kInvalidToastSeconds, [self, index, refused] {
                                               // A line typed again while the toast showed is the respondent's newer answer.
                                               if (!self || self->fields.at(index)->text() != refused)
                                                   return;
                                               // Clearing also stores the empty text at this line
                                               // and reports the whole array again.
                                               self->fields.at(index)->setText(QString());
                                               self->storeEntry(index, QString());
                                           });
}

void ShortFormTableViewCell::storeEntry(int index, const QString &text)
{
    // Pads with empty texts up to the index, e.g. a two-entry answer and index 3 become [a, b, "",
    // text].
    while (int(currentAnswers.size()) <= index)
        currentAnswers.push_back("");
    currentAnswers[size_t(index)] = vld::json::from(text);
    // The whole array is reported each time, not only the changed line.
    reportAnswer(currentAnswers);
}
