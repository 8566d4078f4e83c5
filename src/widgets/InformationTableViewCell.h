#pragma once

#include "SurveyBaseTableViewCell.h"

/** An "info" item: a text (and its attachment) to read, headed "Information"; it takes no answer. */
class InformationTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
};
