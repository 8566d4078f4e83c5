/*
 * Builds an age question's month and year picker once, on the first setCell that has data, and
 * turns each user selection into an answer in seconds since the epoch. The year column starts
 * kYearsBack years before the current year and holds kYearCount rows. The initialSetting flag
 * brackets every selection the code makes itself, so didSelectRow reports only the user's choices.
 * A stored answer is shown on the picker through restore.
 */
#include "AgeTableViewCell.h"

#include "VLDPickerView.h"
#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDStackView.h"

#include <QListWidget>

namespace {
constexpr int kRowHeight = 25;
constexpr const char *kMonthKeys[] = {"common_text_january", "common_text_february", "common_text_march",
                                      "common_text_april",   "common_text_may_month",  "common_text_june",
                                      "common_text_july",    "common_text_august",     "common_text_september",
                                      "common_text_october", "common_text_november",   "common_text_december"};
} // namespace

int AgeTableViewCell::currentYear()
{
    return VLDPlatform::clock().now().toLocalTime().date().year();
}

void AgeTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (!datePickerView) {
        QStringList months;
        for (const char *key : kMonthKeys)
            months.append(VLDSurveyUtilities::localizedStringFromHostTable(QLatin1String(key)));
        QStringList years;
        // For a current year Y, the rows run from Y−100 up to Y−11. The initial year row 70 is
        // Y−30, and month row 5 is the sixth month.
        const int firstYear = currentYear() - kYearsBack;
        for (int row = 0; row < kYearCount; ++row)
            years.append(QString::number(firstYear + row));
        datePickerView = new VLDPickerView({months, years}, kRowHeight);
        datePickerView->column(0)->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_month")));
        datePickerView->column(1)->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_year")));
        connect(datePickerView, &VLDPickerView::didSelectRow, this, &AgeTableViewCell::didSelectRow);
        controlsArea(0)->addArrangedSubview(datePickerView);

        initialSetting = true;
        datePickerView->selectRow(kInitialMonthRow, 0, false);
        datePickerView->selectRow(kInitialYearRow, 1, false);
        initialSetting = false;
    }
    // The answers are reset on every setCell, so nothing from an earlier binding is kept when no
    // answer is stored.
    currentAnswers = hasStoredAnswer() ? data->answer : Json::array();
    if (hasStoredAnswer())
        restore(vld::json::toNumber(data->answer.front()));
}

void AgeTableViewCell::didSelectRow(int, int)
{
    if (initialSetting)
        return;
    const int month = datePickerView->selectedRowInComponent(0) + 1;
    // The year is read back from the row's title rather than recomputed from the current year.
    const int year = datePickerView->titleForRow(datePickerView->selectedRowInComponent(1), 1).toInt();
    // The date is the first day of the month at local midnight.
    const QDateTime firstDay = QDate(year, month, 1).startOfDay();
    currentAnswers = Json::array({double(firstDay.toSecsSinceEpoch())});
    reportAnswer(currentAnswers);
}

void AgeTableViewCell::restore(double seconds)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(qint64(seconds)).date();
    // A year outside the picker's range has no row: the picker keeps its place for that column.
    initialSetting = true;
    datePickerView->selectRow(date.month() - 1, 0, false);
    // For example, a stored year of Y−30 maps to row 70 and the month maps to its 0-based row.
    datePickerView->selectRow(date.year() - (currentYear() - kYearsBack), 1, false);
    initialSetting = false;
}
