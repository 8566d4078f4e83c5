#pragma once

#include "SurveyBaseTableViewCell.h"

class VLDTextViewForInput;

/** An "openEnd" question in long form: one text, at least 120 points high and growing with it. */
class OpenEndTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    static constexpr int kMinimumInputHeight = 120;

    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;

    VLDTextViewForInput *inputTextView = nullptr;
    /** The input's height now: the larger of the minimum and its text's. */
    int inputTextViewHeightConstraint = kMinimumInputHeight;

private:
    void fitHeight();
    void textDidChange();
    void didEndEditing();
};
