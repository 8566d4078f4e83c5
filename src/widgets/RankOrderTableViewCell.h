#pragma once

#include "RankOrderBaseTableViewCell.h"

/**
 * A "rankOrder" question: the respondent ranks text or picture choices by tapping them in
 * order, optionally with a typed entry of their own last. The answer is the ranked choice
 * texts, rank 1 first; a typed entry is its text.
 */
class RankOrderTableViewCell : public RankOrderBaseTableViewCell
{
    Q_OBJECT
public:
    using RankOrderBaseTableViewCell::RankOrderBaseTableViewCell;

    void updateRankOnBox(VLDRankBox *box) override;
    /** The entry field lost the focus or its Done (Return) was pressed. */
    void didEndEditingEntry();

    /** The typed entry's box (the last box), when the rule allows one. */
    VLDRankBox *entryBox = nullptr;

    /** How long the toast shows when the typed entry repeats a ranked choice. */
    static constexpr double kDuplicatedToastSeconds = 1.0;

protected:
    void buildBoxes() override;
    /** Puts the stored ranking back, the typed entry into its field. */
    void restore() override;
    void clearForReset() override;

private:
    bool isChoiceText(const QString &text) const;
    /** Drops every ranked value that is not a choice text; true when one was dropped. */
    bool dropTypedValues();
    /** Empties the entry field and drops the typed values, reporting when the ranking changed. */
    void clearEntry();
};
