/*
 * Builds the boxes of an image rank-order question and turns taps on them into rank changes.
 * buildBoxes reads the asset ids, shuffles them when shuffleOrder is set, and adds a box for each
 * id that imageAsset resolves. updateRankOnBox then works from the id each box carries.
 */
#include "ImageRankOrderTableViewCell.h"

#include "VLDRankBox.h"
#include "ui/VLDCommonFeedbackManager.h"

#include <QRandomGenerator>

namespace {

/** Each position in turn swaps with a uniformly drawn one. */
void shuffle(QStringList &ids)
{
    for (qsizetype index = 0; index < ids.size(); ++index)
        ids.swapItemsAt(index, qsizetype(QRandomGenerator::global()->bounded(quint32(ids.size()))));
}

} // namespace

void ImageRankOrderTableViewCell::buildBoxes()
{
    shuffleOrder = vld::json::boolean(vld::json::member(data->question, "rankOrderRule"), "shuffleOrder");
    QStringList ids;
    for (const Json &id : vld::json::array(data->question, "ABTestingAssets"))
        ids.append(vld::json::toString(id));
    if (shuffleOrder)
        shuffle(ids);
    for (const QString &id : std::as_const(ids)) {
        const Json asset = imageAsset(id);
        // An id the controller could not resolve has no picture to rank.
        if (asset.is_null())
            continue;
        auto *box = new VLDRankBox(vld::json::string(asset, "caption"));
        box->setPicture(pictureURL(asset), id);
        realChoices.append(id);
        addBox(box);
    }
}

void ImageRankOrderTableViewCell::updateRankOnBox(VLDRankBox *box)
{
    const QString id = box->imageObjectId;
    // A tap on the last-ranked box takes that rank back. Any other ranked box, or a new box once
    // the limit is reached, returns before anything is reported.
    if (isRankedLast(id))
        removeLastRank();
    else if (isRanked(id) || atRankLimit())
        return;
    else
        appendRank(id);
    refreshAndReport();
}

void ImageRankOrderTableViewCell::onReset()
{
    VLDCommonFeedbackManager::shared().mediumImpackFeedback();
    RankOrderBaseTableViewCell::onReset();
}
