#pragma once

#include "SurveyBaseTableViewCell.h"

class VLDPickerView;

/**
 * An "age" question: month and year of birth on a two-column picker. The answer is the first day
 * of the chosen month, local midnight, in seconds since 1970.
 */
class AgeTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    static constexpr int kYearCount = 90;
    static constexpr int kYearsBack = 100;
    static constexpr int kInitialMonthRow = 5;
    static constexpr int kInitialYearRow = 70;

    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void didSelectRow(int row, int component);

    VLDPickerView *datePickerView = nullptr;
    /** True while the widget places the picker itself, so that nothing is reported. */
    bool initialSetting = false;

private:
    static int currentYear();
    void restore(double seconds);
};
