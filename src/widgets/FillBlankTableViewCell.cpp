/*
 * Builds a constant-sum question's rows once: one per prefix, each holding a prefix label, a
 * numeric field and a unit label, with a total row beneath them. A WidthWatcher recomputes each
 * row's prefix column on every resize through prefixWidthFor and roomForRow, and it indents the
 * total row the same way. Ending an edit in a field writes that row's prefix and value into
 * currentAnswers, reports the answers and refreshes the total label. The label itself is updated
 * on the main thread.
 */
#include "FillBlankTableViewCell.h"

#include "VLDPaletteColour.h"
#include "VLDTextField.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpacerItem>

#include <functional>

namespace {
constexpr int kLabelPoints = 15;
constexpr int kPrefixWidth = 180;
constexpr int kFieldWidth = 80;
constexpr int kFieldHeight = 40;
constexpr int kFieldCornerRadius = 3;
constexpr int kRowSpacing = 6;
constexpr int kTotalTopSpacing = 8;
constexpr int kTotalColumnWidth = 92;
constexpr int kRowsSpacing = 10;

/**
 * Runs `fit` with the width of `row` whenever the row is resized: the prefix column gives way on a
 * narrow window so that the field and its unit stay inside the row.
 */
class WidthWatcher final : public QObject
{
public:
    // The watcher is the row's child, so it is deleted together with the row.
    WidthWatcher(QWidget *row, std::function<void(int)> fit)
        : QObject(row), m_fit(std::move(fit))
    {
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_fit(static_cast<QWidget *>(watched)->width());
        // Returning false lets the resize still reach the row.
        return false;
    }

private:
    std::function<void(int)> m_fit;
};
} // namespace

// For example, a 400-wide row whose widest unit word is 50 gives 400−80−12−50 = 258, which is
// capped at 180. A 200-wide row gives 58. A result below 0 becomes 0.
int FillBlankTableViewCell::prefixWidthFor(int rowWidth) const
{
    // The widest unit word of any row: a unit wraps between words, never inside one.
    int unit = 0;
    for (const QLabel *suffix : m_suffixes) {
        for (const QString &word : suffix->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            unit = qMax(unit, suffix->fontMetrics().horizontalAdvance(word) + 1);
    }
    return qBound(0, rowWidth - kFieldWidth - 2 * kRowSpacing - unit, kPrefixWidth);
}

int FillBlankTableViewCell::roomForRow(const QWidget *row) const
{
    // A row as wide as the list or page it scrolls in, less the margins on either side: never its
    // own width, which its prefix column widens.
    for (const QWidget *up = row->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(up)) {
            // The margin is the row's x position within the scrolled content, and it is assumed to
            // be the same on both sides of the viewport.
            const int margin = row->mapTo(area->viewport(), QPoint()).x() + area->horizontalScrollBar()->value();
            return qMin(row->width(), area->viewport()->width() - 2 * qMax(0, margin));
        }
    }
    return row->width();
}

bool FillBlankTableViewCell::isDecimal() const
{
    return data->fillBlankRule.answerType == u"decimal";
}

void FillBlankTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    const Json &prefixes = data->fillBlankRule.prefixes;
    // Without a stored answer, each prefix starts at value 0.
    if (hasStoredAnswer()) {
        currentAnswers = data->answer;
    } else {
        currentAnswers = Json::array();
        for (const Json &prefix : prefixes)
            currentAnswers.push_back(Json{{"prefix", vld::json::toString(prefix).toStdString()}, {"value", 0}});
    }
    // A missing subSumLabel marks that the rows are not built yet, so the rows and the total row
    // are created only once.
    if (!subSumLabel) {
        VLDStackView *area = controlsArea(kRowsSpacing);
        for (int index = 0; index < int(prefixes.size()); ++index)
            area->addArrangedSubview(makeRow(index, int(prefixes.size())));
        subSumLabel = vld::ui::label(QString(), kLabelPoints, QFont::Medium, VLDSurveyColor::baseTextColor(), false);
        subSumLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        subSumLabel->setFixedWidth(kTotalColumnWidth);
        auto *totalRow = new QWidget;
        auto *layout = new QHBoxLayout(totalRow);
        // The top margin is 8 − 10 = −2, which offsets the stack's spacing so the total sits 8
        // below the last field.
        layout->setContentsMargins(0, kTotalTopSpacing - kRowsSpacing, 0, 0);
        // The total stands centred under the fields, wherever the prefix column ends.
        auto *indent = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout->addSpacerItem(indent);
        layout->addWidget(subSumLabel);
        layout->addStretch(1);
        new WidthWatcher(totalRow, [this, indent, layout, totalRow](int) {
            // indent + 92 = prefix + 6 + 80, so the right-aligned total ends at the fields' right
            // edge. For example, a 180 prefix gives an indent of 174. The early return skips an
            // invalidate when the width has not changed.
            const int indentWidth = qMax(0, prefixWidthFor(roomForRow(totalRow)) + kRowSpacing - (kTotalColumnWidth - kFieldWidth));
            if (indent->sizeHint().width() == indentWidth)
                return;
            indent->changeSize(indentWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            layout->invalidate();
        });
        area->addArrangedSubview(totalRow);
    }
    for (int index = 0; index < fields.size(); ++index) {
        const bool known = currentAnswers.is_array() && index < int(currentAnswers.size());
        // Fields show only stored values; unanswered rows stay empty so their placeholder shows
        // instead of the default 0.
        fields.at(index)->setText(known && hasStoredAnswer() ? valueText(vld::json::member(currentAnswers[size_t(index)], "value")) : QString());
    }
    refreshTotal();
}

QWidget *FillBlankTableViewCell::makeRow(int index, int rowCount)
{
    const VLDSurveyRule &rule = data->fillBlankRule;
    auto *row = new QWidget;
    vld::ui::setTag(row, kTagBase + index);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);

    QLabel *prefix = vld::ui::label(vld::json::toString(rule.prefixes[size_t(index)]), kLabelPoints, QFont::Medium,
                                    VLDSurveyColor::baseTextColor());
    prefix->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The prefix has width 0 until the row's first resize sets it.
    prefix->setFixedWidth(0);
    layout->addWidget(prefix);
    new WidthWatcher(row, [this, prefix, row](int) { prefix->setFixedWidth(prefixWidthFor(roomForRow(row))); });

    auto *field = new VLDTextField(QString());
    vld::ui::setTag(field, kTagBase + index);
    field->setFixedSize(kFieldWidth, kFieldHeight);
    // The opaque separator colour: the translucent one vanishes on the survey background.
    field->setBorder(VLDSurveyColor::baseOpaqueSeparatorColor(), 1, kFieldCornerRadius);
    field->lineEdit->setAlignment(Qt::AlignCenter);
    vld::widgets::setColour(field->lineEdit, QPalette::Text, VLDSurveyColor::primaryColor());
    field->lineEdit->setAccessibleName(prefix->text());
    if (rule.answerType == u"decimal") {
        field->setKeyboardType(VLDKeyboardType::DecimalPad);
        field->lineEdit->setPlaceholderText(QStringLiteral("0.0"));
    } else if (rule.answerType == u"number") {
        field->setKeyboardType(VLDKeyboardType::NumberPad);
        field->lineEdit->setPlaceholderText(QStringLiteral("0"));
    }
    // Every row but the last gets Next, which moves the editing to the following field. The last
    // row gets Done.
    if (index < rowCount - 1) {
        field->addCustomToolBarButton(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_next")), true);
        field->setReturnKey(VLDTextField::ReturnKey::Next);
        // fields.at(index + 1) is looked up at the time of the press, by which point all the rows
        // exist.
        const auto next = [this, index] { fields.at(index + 1)->beginEditing(); };
        connect(field, &VLDTextField::didPressCustomButton, this, next);
        connect(field, &VLDTextField::didPressNext, this, next);
    } else {
        field->addDoneAccessoryView();
    }
    connect(field, &VLDTextField::didEndEditing, this, [this, index] { didEndEditingField(index); });
    fields.append(field);
    layout->addWidget(field);

    const Json &suffixes = rule.suffixes;
    const QString suffixText = suffixes.is_array() && index < int(suffixes.size()) ? vld::json::toString(suffixes[size_t(index)]) : QString();
    QLabel *suffix = vld::ui::label(suffixText, kLabelPoints, QFont::Medium, VLDSurveyColor::baseTextColor());
    layout->addWidget(suffix, 1);
    m_suffixes.append(suffix);
    return row;
}

void FillBlankTableViewCell::didEndEditingField(int index)
{
    // A comma typed as the decimal mark reads as the point.
    const QString text = fields.at(index)->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool readable = false;
    Json value;
    if (isDecimal()) {
        const double number = text.toDouble(&readable);
        value = readable ? number : 0.0;
    } else {
        const qint64 number = text.toLongLong(&readable);
        value = readable ? number : 0;
    }
    const std::string prefix = vld::json::toString(data->fillBlankRule.prefixes[size_t(index)]).toStdString();
    if (!currentAnswers.is_array())
        currentAnswers = Json::array();
    // Missing earlier entries are padded with empty objects so the index can be written.
    while (int(currentAnswers.size()) <= index)
        currentAnswers.push_back(Json::object());
    currentAnswers[size_t(index)] = Json{{"prefix", prefix}, {"value", value}};
    reportAnswer(currentAnswers);
    refreshTotal();
}

QString FillBlankTableViewCell::totalText() const
{
    double sum = 0;
    if (currentAnswers.is_array()) {
        for (const Json &entry : currentAnswers)
            sum += vld::json::number(entry, "value");
    }
    const double total = data->fillBlankRule.totalNumber;
    if (isDecimal())
        return QString::asprintf("%.02f / %.02f", sum, total);
    // The sum and the total are truncated toward zero, so 12.7 shows as 12.
    return QStringLiteral("%1 / %2").arg(qint64(sum)).arg(qint64(total));
}

void FillBlankTableViewCell::refreshTotal()
{
    // The QPointer skips the update if the cell was destroyed before the block runs.
    VLDSurveyUtilities::bringToMainThreadWithBlock([cell = QPointer<FillBlankTableViewCell>(this)] {
        if (cell && cell->subSumLabel)
            cell->subSumLabel->setText(cell->totalText());
    });
}

QString FillBlankTableViewCell::valueText(const Json &value)
{
    // Whole numbers show without a decimal part, for example 5 rather than 5.0.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QString::number(value.get<double>());
    return vld::json::toString(value);
}
