#pragma once

#include "sdk/VLDJson.h"
#include "survey/VLDSurveyDataObject.h"

#include <QStringList>

/** How a grid item's row questions and answers read, for the grid row, its preview and the grid screen. */
namespace vld::grid {

/** The column labels every row answers with: the grid rule's labels. */
QStringList columnLabels(const VLDSurveyDataObject &item);
/** Whether `row` takes several labels: its own grid rule decides, else the item's. */
bool allowsMultipleSelection(const Json &row, const VLDSurveyDataObject &item);
QString rowId(const Json &row);
/** The labels chosen for `rowId` in a grid answer; empty when it has none. */
Json rowAnswer(const Json &gridAnswer, const QString &rowId);
/** Letters naming the rows in order: A … Z, then AA, AB, … as spreadsheet columns do. */
QString rowName(int index);

} // namespace vld::grid
