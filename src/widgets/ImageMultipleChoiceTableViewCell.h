#pragma once

#include "SurveyBaseTableViewCell.h"

class VLDMultipleChoiceButton;

/** An "ABtesting" question: one picture card per image asset; the answer holds the chosen assets' ids. */
class ImageMultipleChoiceTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** A tap on a card or its picture. */
    void onSelect(VLDMultipleChoiceButton *button);
    /** Selects the cards whose asset is in the stored answer, reporting nothing. */
    void resetChoicesWithAsnwers();

    /** Cards in display order; image ids that no asset resolves get none. */
    QList<VLDMultipleChoiceButton *> buttons;

private:
    void buildButtons();

    bool m_built = false;
};
