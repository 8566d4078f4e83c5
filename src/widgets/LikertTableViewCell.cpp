#include "LikertTableViewCell.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr double kMarkDeselectedOpacity = 0.6;
constexpr int kRowsSpacing = 10;
} // namespace

VLDLikertRow::VLDLikertRow(int scale, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int index = 0; index < scale; ++index) {
        auto *mark = new VLDAnimatedSelectionBox(VLDAnimatedSelectionBox::Style::Circle, kMarkSide, kMarkDeselectedOpacity);
        vld::ui::setTag(mark, index);
        mark->setCursor(Qt::PointingHandCursor);
        connect(mark, &VLDAnimatedSelectionBox::tapped, this, [this, index] { emit didSelectLikertIndex(index); });
        row->addWidget(mark, 1, Qt::AlignCenter);
        marks.append(mark);
    }
}

void VLDLikertRow::selectIndex(int index, bool animate)
{
    for (int position = 0; position < marks.size(); ++position)
        marks.at(position)->setSelected(position == index, animate);
}

int VLDLikertRow::selectedIndex() const
{
    for (int position = 0; position < marks.size(); ++position) {
        if (marks.at(position)->isSelected())
            return position;
    }
    return -1;
}

VLDLikertLableRow::VLDLikertLableRow(const QStringList &labels, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const int points = labels.size() == 7 ? kPointsForSevenLabels : kPoints;
    for (const QString &text : labels) {
        if (text.isEmpty()) {
            // The column stays, empty, so that every later label stands over its own point.
            auto *blank = new QWidget;
            blank->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(blank, 1);
            continue;
        }
        auto *column = new QLabel(text);
        column->setWordWrap(true);
        column->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        column->setMinimumWidth(1);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        vld::ui::setPointSize(column, points);
        vld::widgets::setColour(column, QPalette::WindowText, VLDSurveyColor::baseTextColor());
        row->addWidget(column, 1);
        columns.append(column);
    }
}

void LikertTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (!likert) {
        scale = data->rangeRule.scale;
        isZeroScale = data->rangeRule.isZeroScale;
        for (const Json &text : data->rangeRule.labels)
            labels.append(vld::json::toString(text));
        currentAnswers = Json::array();
        controlsArea(kRowsSpacing);
        label = new VLDLikertLableRow(labels);
        likert = new VLDLikertRow(scale);
        for (int index = 0; index < likert->marks.size(); ++index) {
            const QString text = index < labels.size() ? labels.at(index) : QString();
            likert->marks.at(index)->makeKeyboardChoice(text.isEmpty() ? QString::number(index + 1) : text);
        }
        connect(likert, &VLDLikertRow::didSelectLikertIndex, this, &LikertTableViewCell::didSelectLikertIndex);
        stackArea->addArrangedSubview(label);
        stackArea->addArrangedSubview(likert);
    }
    if (hasStoredAnswer())
        restore();
}

void LikertTableViewCell::didSelectLikertIndex(int index)
{
    if (index < 0 || index >= labels.size() || labels.at(index).isEmpty())
        return;
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    likert->selectIndex(index, true);
    currentAnswers = Json::array({vld::json::from(labels.at(index))});
    reportAnswer(currentAnswers);
}

void LikertTableViewCell::restore()
{
    currentAnswers = data->answer;
    likert->selectIndex(int(labels.indexOf(vld::json::toString(data->answer.front()))), false);
}
