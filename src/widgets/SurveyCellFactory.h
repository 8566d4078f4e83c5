#pragma once

#include "survey/VLDSurveyDataObject.h"

class SurveyBaseTableViewCell;

/** Picks the row class that shows an item, for the runner and the scroll mode. */
class SurveyCellFactory
{
public:
    /**
     * A new, not yet configured row for `item`: a question row by its "questionType", the asset
     * row for any item that is neither question nor grid. nullptr when this library has no row
     * for the item's kind.
     */
    static SurveyBaseTableViewCell *cellForDataObject(const VLDSurveyDataObject &item);
};
