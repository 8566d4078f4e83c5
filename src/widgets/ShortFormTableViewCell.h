#pragma once

#include "SurveyBaseTableViewCell.h"

class VLDTextField;

/**
 * An "openEnd" question in short form: one line per answer, each checked by the keyboard's rule
 * ("email" addresses, "number"s within their limits) when the user leaves it. The answer holds
 * one text per line in line order, the empty text for an empty line.
 */
class ShortFormTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;

    qint32 shortFormCount = 0;
    qint32 minCount = 0;
    VLDStackView *textFieldArea = nullptr;
    /** The line fields; each one's tag is its 0-based index. */
    QList<VLDTextField *> fields;

private:
    void buildRows();
    QWidget *makeRow(int index);
    void configureKeyboard(VLDTextField *field, int index) const;
    void focusRow(int index);
    void didEndEditingRow(int index);
    void storeEntry(int index, const QString &text);
};
