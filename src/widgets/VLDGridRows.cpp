/*
 * Reads a grid item's row settings and answers out of JSON, falling back to empty values where the
 * data lacks the expected shape, and names rows with letters.
 */
#include "VLDGridRows.h"

namespace vld::grid {

QStringList columnLabels(const VLDSurveyDataObject &item)
{
    QStringList labels;
    // A labels value that is not an array gives no labels.
    for (const Json &label : item.gridRule.labels.is_array() ? item.gridRule.labels : Json::array())
        labels.append(vld::json::toString(label));
    return labels;
}

bool allowsMultipleSelection(const Json &row, const VLDSurveyDataObject &item)
{
    const Json &rule = vld::json::member(row, "gridRule");
    // The row's own setting wins even when it is false; only its absence falls back to the item's
    // rule.
    if (vld::json::has(rule, "allowMultipleSelection"))
        return vld::json::boolean(rule, "allowMultipleSelection");
    return item.gridRule.allowMultipleSelection;
}

QString rowId(const Json &row)
{
    return vld::json::string(row, "objectId");
}

Json rowAnswer(const Json &gridAnswer, const QString &rowId)
{
    const Json &answer = vld::json::member(gridAnswer, vld::json::key(rowId));
    return answer.is_array() ? answer : Json::array();
}

QString rowName(int index)
{
    QString name;
    // Bijective base 26. For index 26, remaining is 27, giving 'A'; then (27-1)/26 = 1 gives
    // another 'A', so the name is "AA". Index 27 gives "AB".
    for (int remaining = index + 1; remaining > 0; remaining = (remaining - 1) / 26)
        name.prepend(QChar(u'A' + (remaining - 1) % 26));
    return name;
}

} // namespace vld::grid
