/*
 * Keeps a ranking as the JSON array currentAnswers, with index 0 holding rank 1, and keeps every
 * box's rank badge in step with it. setCell builds the boxes and reset button once, then puts back
 * any stored answer on each call. Taps go to the subclass's updateRankOnBox, drags go through
 * showDropTarget and dropRankBox, and keyboard moves go through moveRank. Those last two change
 * the array and then call refreshAndReport, which redraws the badges and reports the array.
 * onReset empties the ranking and asks the delegate to cancel the stored answer instead of
 * reporting.
 */
#include "RankOrderBaseTableViewCell.h"

#include "VLDOutlinedButton.h"
#include "VLDRankBox.h"
#include "VLDRoundedImageView.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDText.h"

#include <QPushButton>

namespace {

constexpr int kBoxSpacing = 12;
constexpr int kResetWidth = 140;
constexpr int kResetHeight = 40;

// Linear search; returns the first matching position, or -1 when the value is absent.
int indexOf(const Json &list, const Json &value)
{
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index] == value)
            return int(index);
    }
    return -1;
}

} // namespace

void RankOrderBaseTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // m_built keeps repeated setCell calls from adding a second set of boxes.
    if (!m_built) {
        currentAnswers = Json::array();
        controlsArea(kBoxSpacing);
        buildBoxes();
        addResetButton();
        refreshRanks(false);
        m_built = true;
    }
    if (hasStoredAnswer())
        restore();
}

void RankOrderBaseTableViewCell::addBox(VLDRankBox *box)
{
    // The lambda holds the box pointer so the subclass learns which box was tapped.
    connect(box, &QAbstractButton::clicked, this, [this, box] {
        VLDCommonFeedbackManager::shared().lightImpackFeedback();
        updateRankOnBox(box);
    });
    connect(box, &VLDRankBox::didTapPicture, this, [this](VLDRankBox *tapped) { onTapImage(tapped->choiceImage->imageURL()); });
    connect(box, &VLDRankBox::isDraggingRankBox, this, &RankOrderBaseTableViewCell::showDropTarget);
    // The drop first clears any drop highlight (a null dragged box gives no target), then applies
    // the drop to whichever box lies under the release point.
    connect(box, &VLDRankBox::didDropRankBox, this, [this](VLDRankBox *dragged, const QPoint &at) {
        showDropTarget(nullptr, at);
        dropRankBox(dragged, boxAtGlobal(at));
    });
    connect(box, &VLDRankBox::didRequestRankMove, this, &RankOrderBaseTableViewCell::moveRank);
    boxes.append(box);
    stackArea->addArrangedSubview(box);
}

void RankOrderBaseTableViewCell::addResetButton()
{
    reset = vld::widgets::outlinedButton(vld::ui::text("text_reset"), QSize(kResetWidth, kResetHeight));
    // Starts disabled; refreshRanks and restoreRanking enable it.
    reset->setEnabled(false);
    connect(reset, &QPushButton::clicked, this, &RankOrderBaseTableViewCell::onReset);
    auto *row = new VLDStackView(VLDStackView::Alignment::Center, VLDStackView::Axis::Horizontal, 0, VLDStackView::Distribution::Fill);
    row->addArrangedSubview(reset);
    stackArea->addArrangedSubview(row);
}

bool RankOrderBaseTableViewCell::atRankLimit() const
{
    const VLDSurveyRule &rule = data->rankOrderRule;
    // A cap applies only with partial ranking and a partialRankMax of 1 or more: with a cap of 3
    // and 3 values ranked this is true, and with a cap of 0 it is never true.
    return rule.allowPartialRank && rule.partialRankMax >= 1 && qint64(currentAnswers.size()) >= rule.partialRankMax;
}

bool RankOrderBaseTableViewCell::isRanked(const QString &value) const
{
    return vld::survey::contains(currentAnswers, vld::json::from(value));
}

bool RankOrderBaseTableViewCell::isRankedLast(const QString &value) const
{
    return !currentAnswers.empty() && currentAnswers.back() == vld::json::from(value);
}

void RankOrderBaseTableViewCell::appendRank(const QString &value)
{
    currentAnswers.push_back(vld::json::from(value));
}

void RankOrderBaseTableViewCell::removeLastRank()
{
    if (!currentAnswers.empty())
        currentAnswers.erase(currentAnswers.end() - 1);
}

void RankOrderBaseTableViewCell::refreshRanks(bool animated)
{
    const int count = int(currentAnswers.size());
    for (VLDRankBox *box : std::as_const(boxes)) {
        const int position = indexOf(currentAnswers, vld::json::from(box->rankValue()));
        // Ranked boxes show their position + 1, and the rest show the next free rank unselected,
        // e.g. with two ranked they show 3. A box with an empty value never counts as ranked.
        if (position >= 0 && !box->rankValue().isEmpty())
            box->selectedWithRank(position + 1, true, animated);
        else
            box->selectedWithRank(count + 1, false, animated);
    }
    // Reset is enabled only with two or more ranked values.
    if (reset)
        reset->setEnabled(count > 1);
}

void RankOrderBaseTableViewCell::refreshAndReport()
{
    refreshRanks();
    reportAnswer(currentAnswers);
}

void RankOrderBaseTableViewCell::restoreRanking()
{
    currentAnswers = data->answer;
    refreshRanks(false);
    // Unlike refreshRanks, this enables reset even for a stored ranking of one value.
    if (reset)
        reset->setEnabled(true);
}

void RankOrderBaseTableViewCell::onReset()
{
    // Rank 1 unselected is what refreshRanks would show for an empty ranking.
    for (VLDRankBox *box : std::as_const(boxes))
        box->selectedWithRank(1, false);
    clearForReset();
    currentAnswers = Json::array();
    reset->setEnabled(false);
    // The delegate is held weakly. Once it is gone, the reset still clears the cell but nothing is
    // cancelled, and no answer is reported either way.
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->cancelAnswersForObject)
        receiver->cancelAnswersForObject(data);
}

void RankOrderBaseTableViewCell::moveRank(VLDRankBox *box, int step)
{
    const int from = indexOf(currentAnswers, vld::json::from(box->rankValue()));
    const int to = from + step;
    // Only a ranked box with a neighbour on that side moves: ranking [A, B, C] with C and step -1
    // becomes [A, C, B], while A with step -1 gives -1 and does nothing.
    if (from < 0 || box->rankValue().isEmpty() || to < 0 || to >= int(currentAnswers.size()))
        return;
    std::swap(currentAnswers[size_t(from)], currentAnswers[size_t(to)]);
    VLDCommonFeedbackManager::shared().selectionFeedback();
    refreshAndReport();
}

void RankOrderBaseTableViewCell::dropRankBox(VLDRankBox *dragged, VLDRankBox *target)
{
    const Json value = vld::json::from(dragged->rankValue());
    if (!target || target == dragged || dragged->rankValue().isEmpty())
        return;
    const int from = indexOf(currentAnswers, value);
    int to = target->rankValue().isEmpty() ? -1 : indexOf(currentAnswers, vld::json::from(target->rankValue()));
    // An unranked box cannot join a capped ranking, but ranked ones can still be reordered.
    if (from < 0 && atRankLimit())
        return;
    // Dropped on an unranked box, an unranked dragged box joins at the end and a ranked one moves
    // to the last rank.
    if (to < 0)
        to = from < 0 ? int(currentAnswers.size()) : int(currentAnswers.size()) - 1;
    if (from == to)
        return;
    // Erasing before inserting at the target's old index gives the dragged box the target's rank:
    // in [A, B, C, D], A dropped on C gives [B, C, A, D], and D dropped on B gives [A, D, B, C].
    if (from >= 0)
        currentAnswers.erase(currentAnswers.begin() + from);
    currentAnswers.insert(currentAnswers.begin() + to, value);
    VLDCommonFeedbackManager::shared().selectionFeedback();
    refreshAndReport();
}

VLDRankBox *RankOrderBaseTableViewCell::boxAtGlobal(const QPoint &globalPosition) const
{
    // The global point is mapped into each box; the first box in display order that contains it
    // wins, or none does.
    for (VLDRankBox *box : boxes) {
        if (box->rect().contains(box->mapFromGlobal(globalPosition)))
            return box;
    }
    return nullptr;
}

void RankOrderBaseTableViewCell::showDropTarget(VLDRankBox *dragged, const QPoint &globalPosition)
{
    VLDRankBox *target = dragged ? boxAtGlobal(globalPosition) : nullptr;
    // A box dragged over itself highlights nothing.
    if (target == dragged)
        target = nullptr;
    // The old highlight is cleared only when the target changes. m_dropTarget is a QPointer, so a
    // deleted box reads as null.
    if (m_dropTarget && m_dropTarget != target)
        m_dropTarget->setDropHighlight(false);
    m_dropTarget = target;
    if (target)
        target->setDropHighlight(true);
}
