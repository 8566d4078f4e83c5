#pragma once

#include "SurveyBaseTableViewCell.h"

class VLDMultipleChoiceButton;
class VLDTextField;
class VLDWheelView;

/**
 * A "multipleChoice" question: one card per choice (text or picture), an optional exclusive
 * none-of-the-above card after them and an optional typed "other" answer last; or, for a wheel
 * question, a picker of the choices. The answer holds the chosen texts in the order chosen.
 */
class MultipleChoiceTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** A tap on a choice card (or its picture). */
    void onSelect(VLDMultipleChoiceButton *button);
    /** Sets the controls from the stored answer, reporting nothing (a wheel reports its value again). */
    void resetChoicesWithAsnwers(bool animate);

    /** The cards in display order; the none-of-the-above card, when there is one, is last. */
    QList<VLDMultipleChoiceButton *> buttons;
    VLDTextField *additionalField = nullptr;
    VLDWheelView *wheelView = nullptr;

private:
    /** Before a choice is taken: typing ends, and a single choice replaces a typed answer. */
    void settleTypedAnswer();
    /** Single selection: the tapped choice alone, or none when it was the one chosen. */
    void selectOnly(VLDMultipleChoiceButton *tapped);
    /** "None of the above" clears every other choice and the typed answer. */
    void selectNoneOfAbove(VLDMultipleChoiceButton *tapped, const Json &noneOfAbove);
    /** Multiple selection: the tapped choice flips; any other choice takes "none of the above" off. */
    void toggle(VLDMultipleChoiceButton *tapped, bool leavesNoneOfAbove);
    void buildControls();
    void buildButtons(const Json &displayList);
    void buildOtherField();
    void restoreControls(const Json &answer, bool animate);
    void didBeginEditingOther();
    void didEndEditingOther();
    void onTapOtherBox();
    void showDuplicateAlert();
    /** Every card's text is in the working answer exactly when its card is selected. */
    void collectSelectedTexts();
    /** The texts of the cards, none-of-the-above included. */
    bool isCardText(const Json &value) const;
    bool allowsMultiple() const;

    int m_choiceCount = 0; ///< cards without the none-of-the-above one
    bool m_built = false;
};
