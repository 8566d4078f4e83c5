#pragma once

#include "SurveyBaseTableViewCell.h"

class QLabel;
class VLDTextField;

/**
 * A "fillBlank" (constant sum) question: a number per labelled row and, under the fields, the
 * running total against the total the rows should add up to. The answer holds one
 * {"prefix", "value"} per row.
 */
class FillBlankTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    static constexpr int kTagBase = 100;

    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** "sum / total": two decimals for answer type "decimal", whole numbers otherwise. */
    QString totalText() const;

    /** The row fields; the field of row i is tagged 100 + i. */
    QList<VLDTextField *> fields;
    QLabel *subSumLabel = nullptr;

private:
    bool isDecimal() const;
    QWidget *makeRow(int index, int rowCount);
    void didEndEditingField(int index);
    /** How wide the prefix column is in a row `rowWidth` wide: its design width, or less on a narrow window. */
    int prefixWidthFor(int rowWidth) const;
    /** The width `row` has to fill. */
    int roomForRow(const QWidget *row) const;
    void refreshTotal();
    static QString valueText(const Json &value);

    QList<QLabel *> m_suffixes;
};
