/*
 * Shows a Likert scale as a row of round marks under a row of caption columns, and turns a tap on
 * a mark, or on its side caption, into that point's label text as the answer. VLDLikertLableRow
 * shrinks its captions when a word no longer fits its column and reports that factor. VLDLikertRow
 * uses the factor on each resize to switch to a stacked layout with a caption beside each mark,
 * hiding the caption row meanwhile. LikertTableViewCell builds both rows once and keeps the chosen
 * label as a one-item array.
 */
#include "LikertTableViewCell.h"

#include "VLDPaletteColour.h"
#include "VLDAnimatedSelectionBox.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

namespace {
constexpr double kMarkDeselectedOpacity = 0.6;
constexpr int kRowsSpacing = 10;
} // namespace

VLDLikertRow::VLDLikertRow(int scale, QWidget *parent)
    : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    for (int index = 0; index < scale; ++index) {
        // One circular mark per scale point; its tap signal carries the mark's 0-based index.
        auto *mark = new VLDAnimatedSelectionBox(VLDAnimatedSelectionBox::Style::Circle, kMarkSide, kMarkDeselectedOpacity);
        vld::ui::setTag(mark, index);
        mark->setCursor(Qt::PointingHandCursor);
        connect(mark, &VLDAnimatedSelectionBox::tapped, this, [this, index] { emit didSelectLikertIndex(index); });
        marks.append(mark);
    }
    arrange();
}

void VLDLikertRow::setLabelRow(VLDLikertLableRow *labelRow, const QStringList &labels)
{
    m_labelRow = labelRow;
    for (int index = 0; index < marks.size(); ++index) {
        // labels.value gives an empty string past the end, so every mark gets a side label even
        // when there are fewer labels.
        auto *side = new QLabel(labels.value(index), this);
        side->setWordWrap(true);
        side->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont sized = side->font();
        // Side labels take the caption row's design size, not its fitted size.
        sized.setPixelSize(labelRow->designPixels());
        side->setFont(sized);
        vld::widgets::setColour(side, QPalette::WindowText, VLDSurveyColor::baseTextColor());
        side->setCursor(Qt::PointingHandCursor);
        // A click on a side label is caught in eventFilter and selects its mark.
        side->installEventFilter(this);
        side->hide();
        m_sideLabels.append(side);
    }
    arrange();
}

void VLDLikertRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Stacking changes only the height, so the decision holds for the width it was made at.
    if (m_labelRow)
        setStacked(m_labelRow->fittingScale(width()) < kStackBelowScale);
}

bool VLDLikertRow::eventFilter(QObject *watched, QEvent *event)
{
    // Any watched object not in the list gives -1 and falls through to the default handling.
    const int index = int(m_sideLabels.indexOf(static_cast<QLabel *>(watched)));
    if (index >= 0 && event->type() == QEvent::MouseButtonRelease) {
        emit didSelectLikertIndex(index);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VLDLikertRow::setStacked(bool stacked)
{
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    arrange();
}

void VLDLikertRow::arrange()
{
    // Deleting the taken layout items removes only the items; the marks and labels stay alive as
    // children of the row.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    // Old stretches are cleared, else a stacked grid would keep one for every former column.
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, 0);
    for (int index = 0; index < marks.size(); ++index) {
        // A mark with no side label stays in the horizontal row even when stacked, and before
        // setLabelRow no mark has one.
        if (m_stacked && index < m_sideLabels.size()) {
            m_grid->addWidget(marks.at(index), index, 0, Qt::AlignCenter);
            m_grid->addWidget(m_sideLabels.at(index), index, 1);
        } else {
            // Each mark gets an equally stretched column, so five marks each take a fifth of the
            // width.
            m_grid->addWidget(marks.at(index), 0, index, Qt::AlignCenter);
            m_grid->setColumnStretch(index, 1);
        }
    }
    m_grid->setHorizontalSpacing(m_stacked ? 12 : 0);
    m_grid->setVerticalSpacing(m_stacked ? 8 : 0);
    if (m_stacked)
        m_grid->setColumnStretch(1, 1);
    for (QLabel *side : std::as_const(m_sideLabels))
        side->setVisible(m_stacked);
    // Shown only inside its parent: a label row shown before it has one would be a window of its own.
    if (m_labelRow && m_labelRow->parentWidget())
        m_labelRow->setVisible(!m_stacked);
}

void VLDLikertRow::selectIndex(int index, bool animate)
{
    // An index of -1 or past the end clears every mark.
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
    // Blank columns count too, so widths are split over all points, not just the labelled ones.
    m_columnCount = int(labels.size());
    m_designPixels = vld::ui::textPixels(points);
}

void VLDLikertLableRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitWordsToColumns();
}

qreal VLDLikertLableRow::fittingScale(int width) const
{
    if (columns.isEmpty() || m_columnCount == 0)
        return 1.0;
    const int spacing = layout() ? layout()->spacing() : 0;
    // Example: width 350, spacing 2 and five columns give (350 − 8) / 5 = 68 per column, and a
    // widest word of 85 pixels returns 68 / 85 = 0.8.
    const int columnWidth = (width - spacing * (m_columnCount - 1)) / m_columnCount;
    QFont design = columns.first()->font();
    design.setPixelSize(m_designPixels);
    const QFontMetrics metrics(design);
    int widest = 0;
    for (const QLabel *column : std::as_const(columns)) {
        for (const QString &word : column->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, metrics.horizontalAdvance(word));
    }
    // A column width of zero or less, as in a not-yet-sized row, also returns 1.
    if (widest <= columnWidth || columnWidth <= 0)
        return 1.0;
    return qreal(columnWidth) / widest;
}

void VLDLikertLableRow::fitWordsToColumns()
{
    if (columns.isEmpty() || m_columnCount == 0)
        return;
    // A label wraps between words, never inside one: when the longest word of any label is wider
    // than a column (a narrow window, a large desktop font), every label gets the same smaller
    // size, down to kMinimumScale of the design size.
    const int pixels = qMax(int(m_designPixels * kMinimumScale), int(m_designPixels * fittingScale(width())));
    for (QLabel *column : std::as_const(columns)) {
        if (column->font().pixelSize() == pixels)
            continue;
        QFont font = column->font();
        font.setPixelSize(pixels);
        column->setFont(font);
    }
}

void LikertTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // Built once; later calls only restore the stored answer.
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
            // The keyboard choice is the label, or the 1-based point number when the point is
            // unlabelled, e.g. "3" for the third.
            const QString text = index < labels.size() ? labels.at(index) : QString();
            likert->marks.at(index)->makeKeyboardChoice(text.isEmpty() ? QString::number(index + 1) : text);
        }
        connect(likert, &VLDLikertRow::didSelectLikertIndex, this, &LikertTableViewCell::didSelectLikertIndex);
        // The caption row gets its parent here, before setLabelRow, so arrange can show or hide
        // it.
        stackArea->addArrangedSubview(label);
        stackArea->addArrangedSubview(likert);
        likert->setLabelRow(label, labels);
    }
    if (hasStoredAnswer())
        restore();
}

void LikertTableViewCell::didSelectLikertIndex(int index)
{
    // Unlabelled points, or points past the labels, can't be chosen, because the answer is the
    // label text.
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
    // Stored text that is not among the labels gives -1, leaving every mark clear while the answer
    // is kept.
    likert->selectIndex(int(labels.indexOf(vld::json::toString(data->answer.front()))), false);
}
