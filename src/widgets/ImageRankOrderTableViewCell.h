#pragma once

#include "RankOrderBaseTableViewCell.h"

/**
 * An "imageRankOrder" question: the respondent ranks the question's image assets by tapping
 * them in order. The answer is the ranked asset ids, rank 1 first.
 */
class ImageRankOrderTableViewCell : public RankOrderBaseTableViewCell
{
    Q_OBJECT
public:
    using RankOrderBaseTableViewCell::RankOrderBaseTableViewCell;

    void updateRankOnBox(VLDRankBox *box) override;
    void onReset() override;

    /** The question's "rankOrderRule"."shuffleOrder": the boxes are shown in a new order each time. */
    bool shuffleOrder = false;
    /** The asset ids in display order. */
    QStringList realChoices;

protected:
    void buildBoxes() override;
};
