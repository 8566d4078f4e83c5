/*
 * Shows one survey section as a scrolling column: an optional header row, then one row per
 * dataSource item. Once the section may be confirmed, a confirm bar is laid over the bottom of the
 * screen. buildDataSource() posts the rebuild tagged with a generation number, so only the latest
 * reply rebuilds the rows. m_rows runs parallel to dataSource (row i shows item i), and
 * cellForItem() and reloadRowOfItem() rely on this. The list's bottom padding is one running sum,
 * m_bottomInset, raised and lowered by equal amounts as the bar and the keyboard come and go.
 */
#include "ScrollSurveyTableViewController.h"

#include "BottomConfirmView.h"
#include "SurveyNavigationView.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "widgets/SurveyAnswerDelegate.h"
#include "widgets/SurveyBaseTableViewCell.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

/** The list's rows one under the other, at most `kMaxRowWidth` wide and centred on wider windows. */
class ScrollSurveyTableViewController::RowColumn final : public QWidget
{
public:
    RowColumn()
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
        // The trailing stretch keeps the rows packed at the top when they are shorter than the
        // view. insertRow() positions fall before it.
        m_rows->addStretch(1);
    }

    /** Puts `row` at `position`, counting from the top. */
    void insertRow(int position, QWidget *row) { m_rows->insertWidget(position, row); }
    // Answers -1 for a widget that is not in the column.
    int positionOf(QWidget *row) const { return m_rows->indexOf(row); }

    void setBottomInset(int inset)
    {
        m_bottomInset = inset;
        placeRows();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        placeRows();
        QWidget::resizeEvent(event);
    }

private:
    void placeRows()
    {
        // Equal side margins centre the rows once the width exceeds kMaxRowWidth.
        const int side = vld::ui::style::columnInset(width(), kMaxRowWidth);
        const QMargins wanted(side, 0, side, m_bottomInset);
        // placeRows() runs on every resize, so the margins are set only when they change, which
        // avoids needless relayouts.
        if (m_rows->contentsMargins() != wanted)
            m_rows->setContentsMargins(wanted);
    }

    QVBoxLayout *m_rows;
    int m_bottomInset = 0;
};

ScrollSurveyTableViewController::ScrollSurveyTableViewController(QWidget *parent)
    : QWidget(parent)
    , SurveyPackFlow(this)
{
    setObjectName(QStringLiteral("ScrollSurveyTableViewController"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("scrollSurveyList"));
    m_list->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(m_list);
    // The rows' controls are the Tab stops; the list scrolls to the one that has the focus.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list and its content are transparent, so the background painted by paintEvent() shows
    // through.
    m_list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_column = new RowColumn;
    m_list->setWidget(m_column);
    column->addWidget(m_list);
    // Only the respondent's own scrolling triggers actions; scrolling from code does not.
    connect(m_list->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { dismissKeyboard(); });
    // A growing answer lengthens the list: the line being typed stays in sight above the bar.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepTypingInView(); });
    // Each show or hide of the keyboard adds or removes kKeyboardInset; the two handlers guard
    // against counting it twice.
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this, [this] {
        if (QGuiApplication::inputMethod()->isVisible())
            keyboardWillShow();
        else
            keyboardWillHide();
    });

    answerDelegate()->didCancelMultiGridAnswers = [this] { didCancelMultiGridAnswers(); };
    answerDelegate()->didUpdateOpenEndInputView = [this] {
        // Posted with zero delay so the caret is brought into view after the grown answer has been
        // laid out.
        QTimer::singleShot(0, this, [this] { keepTypingInView(); });
    };
}

ScrollSurveyTableViewController::~ScrollSurveyTableViewController() = default;

void ScrollSurveyTableViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_loaded makes the first section load only on the first show, not on every later one.
    if (!m_loaded) {
        m_loaded = true;
        viewDidLoad();
    }
}

BottomConfirmView *ScrollSurveyTableViewController::bottomConfirmView() const
{
    return m_bottomConfirmView;
}

void ScrollSurveyTableViewController::viewDidLoad()
{
    loadFirstSection();
    installCloseButton();
}

void ScrollSurveyTableViewController::buildDataSource(const Json &reply)
{
    takeSection(reply);
    if (surveyNavigationView) {
        if (isSingleQuestionMode())
            surveyNavigationView->setSingleDatasource(dataSource);
        else
            surveyNavigationView->setDatasource(dataSource);
    }
    // A newer reply raises the generation, so an older queued rebuild returns without touching the
    // rows. The QPointer ends it too if the controller has been deleted.
    const int generation = ++m_sectionGeneration;
    QPointer<ScrollSurveyTableViewController> guarded(this);
    VLDSurveyUtilities::bringToMainThreadWithBlock([guarded, generation] {
        if (!guarded || guarded->m_sectionGeneration != generation)
            return;
        guarded->reloadData();
        guarded->showBottomConfirmButtonIfNeeded();
    });
}

void ScrollSurveyTableViewController::reloadData()
{
    QList<QWidget *> old;
    if (m_header)
        old << m_header;
    for (const auto &row : std::as_const(m_rows))
        old << row;
    for (QWidget *row : old) {
        // Not deleted at once: a row may be the one calling.
        row->hide();
        // Unparenting takes the row out of the layout at once, so the new rows are inserted from
        // position 0.
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_rows.clear();
    m_header = nullptr;

    int position = 0;
    // A lone question belongs to no section, so it has no header.
    if (!section.is_null()) {
        m_header = makeSectionHeaderRow();
        m_column->insertRow(position++, m_header);
    }
    for (const VLDSurveyDataObjectPtr &item : std::as_const(dataSource)) {
        SurveyBaseTableViewCell *row = makeItemRow(item, 1, true);
        m_column->insertRow(position++, row);
        m_rows << row;
    }
    // A new section opens scrolled to the top.
    m_list->verticalScrollBar()->setValue(0);
}

SurveyBaseTableViewCell *ScrollSurveyTableViewController::cellForItem(const VLDSurveyDataObjectPtr &item) const
{
    const qsizetype index = dataSource.indexOf(item);
    // Answers null for an item missing from dataSource, or one whose index has no row built.
    return index >= 0 && index < m_rows.size() ? m_rows[index].data() : nullptr;
}

void ScrollSurveyTableViewController::reloadRowOfItem(const VLDSurveyDataObjectPtr &item)
{
    const qsizetype index = dataSource.indexOf(item);
    SurveyBaseTableViewCell *old = cellForItem(item);
    if (!old)
        return;
    // The new row takes the old one's place in the column and in m_rows.
    const int position = m_column->positionOf(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
    SurveyBaseTableViewCell *row = makeItemRow(item, 1, true);
    m_column->insertRow(position, row);
    m_rows[index] = row;
}

void ScrollSurveyTableViewController::answerChanged(const VLDSurveyDataObjectPtr &item)
{
    checkInvalidIfNeeded(item);
    if (surveyNavigationView)
        surveyNavigationView->setCurrentDataObject(item);
    showBottomConfirmButtonIfNeeded();
}

void ScrollSurveyTableViewController::checkInvalidIfNeeded(const VLDSurveyDataObjectPtr &item)
{
    const VLDSurveyValidationManager &validation = VLDSurveyValidationManager::shared();
    SurveyBaseTableViewCell *row = cellForItem(item);
    const bool acceptable = item && validation.validAnswerOnDataObject(*item);
    // Until a list of items to correct is held, only the row's mark is updated. Once one is held,
    // it is recomputed on each change, so a corrected answer clears its warning on every row.
    if (!invalidDataObjects) {
        if (row)
            row->showValidAnswerMark(acceptable);
        return;
    }
    invalidDataObjects = itemsToCorrect();
    for (const auto &built : std::as_const(m_rows)) {
        if (built)
            built->invalidQuestions = *invalidDataObjects;
    }
    if (row) {
        const bool invalid = invalidDataObjects->contains(item);
        row->setAsInvalidQuestion(invalid);
        // An optional question left empty is not invalid, yet has earned no mark.
        row->showValidAnswerMark(!invalid && acceptable);
    }
}

bool ScrollSurveyTableViewController::mayConfirm() const
{
    if (dataSource.isEmpty())
        return false;
    // In single-question mode an unanswered question cannot be confirmed.
    if (isSingleQuestionMode() && dataSource.front()->answer.empty())
        return false;
    const bool hasQuestion = std::any_of(dataSource.cbegin(), dataSource.cend(), [](const VLDSurveyDataObjectPtr &item) {
        return item->type == QLatin1String(kSurveyItemQuestion);
    });
    // A section of assets and grids has no last question to wait for: it may be confirmed at once,
    // and the section check still holds back unfinished required grids.
    if (!hasQuestion)
        return true;
    const VLDSurveyValidationManager &validation = VLDSurveyValidationManager::shared();
    // Once the last question is answered the respondent has been through the list; a section with
    // nothing missing may be sent whatever its last question holds (an optional one left blank).
    return validation.canShowConfirmButtonWithDataObjects(dataSource) || validation.invalidDataObjects(dataSource).isEmpty();
}

void ScrollSurveyTableViewController::showBottomConfirmButtonIfNeeded()
{
    // While a bar exists none is added, so its inset is never counted twice.
    if (m_bottomConfirmView || !mayConfirm())
        return;
    addBottomConfirmView();
}

void ScrollSurveyTableViewController::addBottomConfirmView()
{
    m_bottomConfirmView = new BottomConfirmView(this);
    connect(m_bottomConfirmView->nextButton(), &QPushButton::clicked, this, &ScrollSurveyTableViewController::didPressConfirmButton);
    m_bottomConfirmView->slideIn();
    // The bar's height plus a gap is reserved below the rows, so the last row can scroll up clear
    // of the bar.
    setBottomInset(m_bottomInset + BottomConfirmView::kHeight + kConfirmBarGap);
}

void ScrollSurveyTableViewController::removeBottomConfirmView()
{
    if (!m_bottomConfirmView)
        return;
    // The pointer is cleared at once while the bar deletes itself after sliding out, so a new bar
    // may be added in the meantime.
    m_bottomConfirmView->slideOutAndDelete();
    m_bottomConfirmView = nullptr;
    // This subtracts exactly what addBottomConfirmView() added, which keeps the running sum right.
    setBottomInset(m_bottomInset - BottomConfirmView::kHeight - kConfirmBarGap);
}

void ScrollSurveyTableViewController::setBottomInset(int inset)
{
    m_bottomInset = inset;
    m_column->setBottomInset(inset);
}

void ScrollSurveyTableViewController::keyboardWillShow()
{
    if (m_keyboardUp)
        return;
    m_keyboardUp = true;
    setBottomInset(m_bottomInset + kKeyboardInset);
}

void ScrollSurveyTableViewController::keyboardWillHide()
{
    if (!m_keyboardUp)
        return;
    m_keyboardUp = false;
    setBottomInset(m_bottomInset - kKeyboardInset);
}

void ScrollSurveyTableViewController::keepTypingInView()
{
    // The bar's height is passed as the band covered at the bottom, where the caret must not sit.
    keepCaretInSight(m_list, m_bottomConfirmView ? BottomConfirmView::kHeight : 0);
}

void ScrollSurveyTableViewController::dismissKeyboard()
{
    QWidget *typing = QApplication::focusWidget();
    // Only focus inside the rows is cleared; a control elsewhere keeps it.
    if (typing && m_column->isAncestorOf(typing))
        typing->clearFocus();
}

void ScrollSurveyTableViewController::didCancelMultiGridAnswers()
{
    showBottomConfirmButtonIfNeeded();
}

void ScrollSurveyTableViewController::didPressConfirmButton()
{
    // Presses are ignored while a section is being sent or the survey is finishing.
    if (isSubmitting() || isFinishing())
        return;
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    if (m_bottomConfirmView)
        m_bottomConfirmView->showLoadingIndicator();
    confirmSection();
}

VLDSurveyDataObjects ScrollSurveyTableViewController::itemsToCorrect() const
{
    return VLDSurveyValidationManager::shared().invalidOrRefusedDataObjects(dataSource);
}

void ScrollSurveyTableViewController::showInvalidItems()
{
    colourRows();
    if (m_bottomConfirmView)
        m_bottomConfirmView->hideLoadingIndicator();
    // The first item to correct is brought into view; its index doubles as its row's place in
    // m_rows.
    const VLDSurveyDataObjectPtr first = invalidDataObjects->front();
    if (first->index >= 0 && first->index < m_rows.size())
        scrollToMiddle(m_rows[first->index]);
}

void ScrollSurveyTableViewController::colourRows()
{
    for (const auto &row : std::as_const(m_rows)) {
        if (!row)
            continue;
        row->invalidQuestions = *invalidDataObjects;
        row->setAsInvalidQuestion(row->isInvalidCell());
    }
}

void ScrollSurveyTableViewController::scrollToMiddle(QWidget *row)
{
    if (!row)
        return;
    // Activating the layout first makes the row's geometry current before it is mapped.
    m_column->layout()->activate();
    QScrollBar *scroll = m_list->verticalScrollBar();
    const int centre = row->mapTo(m_column, QPoint(0, row->height() / 2)).y();
    // For example, a row centred at 1200 in a 600-tall viewport targets 900, clamped to the scroll
    // bar's range.
    const int target = qBound(scroll->minimum(), centre - m_list->viewport()->height() / 2, scroll->maximum());
    auto *glide = new QPropertyAnimation(scroll, "value", this);
    glide->setDuration(kScrollMsecs);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setStartValue(scroll->value());
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollSurveyTableViewController::showBusy(bool busy)
{
    if (m_bottomConfirmView) {
        if (busy)
            m_bottomConfirmView->showLoadingIndicator();
        else
            m_bottomConfirmView->hideLoadingIndicator();
    }
    if (surveyNavigationView) {
        if (busy)
            surveyNavigationView->nextButton()->showLoadingIndicator();
        else
            surveyNavigationView->nextButton()->hideLoadingIndicator();
    }
}

void ScrollSurveyTableViewController::leaveSection()
{
    if (surveyNavigationView)
        surveyNavigationView->hideNavigationView();
    // Leaving a section slides the bar out and releases its inset.
    removeBottomConfirmView();
}

void ScrollSurveyTableViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A solid fill behind the transparent list and its rows.
    painter.fillRect(rect(), VLDSurveyUIUtilities::baseBackgroundColor());
}
