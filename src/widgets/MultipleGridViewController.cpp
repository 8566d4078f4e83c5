/*
 * Builds and runs the grid screen. The constructor copies the item's gridAnswer into
 * selectedAnswers and lays out a scrolling table of rows under the column labels, a Done button
 * and two hidden turn guides. Rows report through didSelectMultiGridAnswers, which keeps
 * selectedAnswers and Done's visibility current. present covers the window and calls
 * updateOrientation, which the parent's resize events, seen in eventFilter, run again to choose
 * between grid and turn guide. Done, Close and Escape all end in dismiss, which acts once and
 * deletes the screen later; only Done reports the answers and emits didFinish.
 */
#include "MultipleGridViewController.h"

#include "LikertTableViewCell.h"
#include "MultiGridRowTableViewCell.h"
#include "VLDGridRows.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr int kDoneWidth = 140;
constexpr int kDoneHeight = 44;
constexpr int kCloseIconSide = 24;
constexpr int kPhoneSymbolSide = 56;
constexpr int kArrowSymbolSide = 28;
constexpr int kLockSymbolSide = 22;
constexpr int kGuidePoints = 17;
constexpr int kHintPoints = 14;
constexpr int kHintWidth = 260;

// The symbol is drawn square in the base text colour, and the label is fixed to that size so
// layouts cannot stretch it.
QLabel *symbol(const char *name, int side)
{
    auto *view = new QLabel;
    VLDImages::showOn(view, QLatin1String(name), QSize(side, side), VLDSurveyColor::baseTextColor());
    view->setFixedSize(side, side);
    return view;
}

// Equal stretches on both sides centre the views horizontally; each view is also centred
// vertically.
QWidget *centredRow(std::initializer_list<QWidget *> views, int spacing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget *view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

/** A centred guide: the device turning from one symbol to the other, its message, and an optional hint line. */
QWidget *makeGuide(const char *from, const char *to, const char *messageKey, QWidget *hint)
{
    auto *guide = new QWidget;
    auto *column = new QVBoxLayout(guide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(centredRow({symbol(from, kPhoneSymbolSide), symbol("arrow.forward", kArrowSymbolSide), symbol(to, kPhoneSymbolSide)}, 16));
    QLabel *message = vld::ui::label(vld::ui::text(messageKey), kGuidePoints, QFont::Medium, VLDSurveyColor::baseTextColor());
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    if (hint)
        column->addWidget(hint);
    column->addStretch(1);
    return guide;
}

// The hint is used only on the turn-sideways guide: a lock symbol beside text of fixed width,
// centred as one row.
QWidget *rotationLockHint()
{
    QLabel *text = vld::ui::label(vld::ui::text("common_msg_disable_rotation_lock"), kHintPoints, QFont::Normal,
                                  VLDSurveyColor::base2TextColor());
    text->setFixedWidth(kHintWidth);
    return centredRow({symbol("lock.rotation", kLockSymbolSide), text}, 8);
}

} // namespace

MultipleGridViewController::MultipleGridViewController(VLDSurveyDataObjectPtr item, std::weak_ptr<SurveyAnswerDelegate> answerDelegate)
    : data(std::move(item)), delegate(std::move(answerDelegate)), tableView(new QScrollArea),
      doneButton(new QPushButton(vld::ui::text("text_done"))), closeButton(vld::ui::style::makeCloseButton(kCloseIconSide)),
      rotateGuide(makeGuide("apps.iphone", "apps.iphone.landscape", "common_msg_rotate_device_landscape", rotationLockHint())),
      rotateBackGuide(makeGuide("apps.iphone.landscape", "apps.iphone", "common_msg_rotate_device_portrait", nullptr)),
      m_labels(vld::grid::columnLabels(*data))
{
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    vld::ui::makeAccessibleScreen(this, vld::ui::spokenText(data->text));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VLDSurveyColor::baseBackgroundColor());
    setPalette(palette);
    // A non-object gridAnswer leaves selectedAnswers empty, so every row starts unanswered.
    if (data->gridAnswer.is_object())
        selectedAnswers = data->gridAnswer;

    tableView->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(tableView);
    // The boxes are the Tab stops; the list scrolls to the one that has the focus.
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setWidgetResizable(true);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // makeTable reads selectedAnswers and m_labels, so it runs only after both are set, and each
    // row opens with its stored labels.
    tableView->setWidget(makeTable());
    tableView->viewport()->setAutoFillBackground(false);

    // At its design size on the usual font; a larger desktop font widens it.
    doneButton->setMinimumSize(kDoneWidth, kDoneHeight);
    vld::ui::style::makePrimaryButton(doneButton);
    connect(doneButton, &QPushButton::clicked, this, &MultipleGridViewController::onDoneButton);

    // The grid's close button is in its header; the turn guide gets its own, so the screen never traps.
    QToolButton *guideClose = vld::ui::style::makeCloseButton(kCloseIconSide);
    connect(guideClose, &QToolButton::clicked, this, &MultipleGridViewController::onCloseButton);
    // Index 0 puts the close button above the guide's first stretch, at its top left. The cast
    // holds because makeGuide gives each guide a QVBoxLayout.
    static_cast<QVBoxLayout *>(rotateGuide->layout())->insertWidget(0, guideClose, 0, Qt::AlignLeft);
    // After Done the answers are kept already: the guide to turn back only asks, closing it just leaves.
    QToolButton *backGuideClose = vld::ui::style::makeCloseButton(kCloseIconSide);
    connect(backGuideClose, &QToolButton::clicked, this, [this] { dismiss(); });
    static_cast<QVBoxLayout *>(rotateBackGuide->layout())->insertWidget(0, backGuideClose, 0, Qt::AlignLeft);
    rotateGuide->hide();
    rotateBackGuide->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 16);
    layout->setSpacing(12);
    layout->addWidget(tableView, 1);
    layout->addWidget(doneButton, 0, Qt::AlignHCenter);
    layout->addWidget(rotateGuide, 1);
    layout->addWidget(rotateBackGuide, 1);
    vld::ui::style::keepReadableColumn(this, vld::ui::style::kWideTableWidth);
}

QWidget *MultipleGridViewController::makeTable()
{
    auto *table = new QWidget;
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 8);
    headerRow->setSpacing(8);
    auto *closeColumn = new QWidget;
    // The close button sits in a column as wide as the rows' titles, so the label row lines up
    // over each row's boxes.
    closeColumn->setFixedWidth(MultiGridRowTableViewCell::titleWidth());
    auto *closeLayout = new QHBoxLayout(closeColumn);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(closeButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    connect(closeButton, &QAbstractButton::clicked, this, &MultipleGridViewController::onCloseButton);
    headerRow->addWidget(closeColumn);
    headerRow->addWidget(new VLDLikertLableRow(m_labels), 1);
    column->addWidget(header);

    int index = 0;
    // Each row gets its position, the shared labels, its own selection mode and its stored labels
    // looked up by row id. A non-array questions value gives a header and no rows.
    for (const Json &question : data->questions.is_array() ? data->questions : Json::array()) {
        const QString rowId = vld::grid::rowId(question);
        auto *row = new MultiGridRowTableViewCell(question, index++, m_labels, vld::grid::allowsMultipleSelection(question, *data),
                                                  vld::grid::rowAnswer(selectedAnswers, rowId));
        connect(row, &MultiGridRowTableViewCell::didSelectMultiGridAnswers, this, &MultipleGridViewController::didSelectMultiGridAnswers);
        rows.append(row);
        column->addWidget(row);
    }
    column->addStretch(1);
    return table;
}

bool MultipleGridViewController::present(QWidget *window)
{
    if (!window)
        return false;
    vld::ui::coverWindow(this, window);
    // updateOrientation reads parentWidget() without a null check, so it runs only once the screen
    // is placed over the window.
    updateOrientation();
    return true;
}

bool MultipleGridViewController::isShowingRotateGuide() const
{
    return !rotateGuide->isHidden();
}

bool MultipleGridViewController::isShowingRotateBackGuide() const
{
    return !rotateBackGuide->isHidden();
}

void MultipleGridViewController::didSelectMultiGridAnswers(const Json &labels, const QString &questionId)
{
    // A row whose last check box was cleared is unanswered again, not answered with nothing.
    if (labels.empty())
        selectedAnswers.erase(vld::json::key(questionId));
    else
        selectedAnswers[vld::json::key(questionId)] = labels;
    updateDoneButton();
}

void MultipleGridViewController::updateDoneButton()
{
    bool everyRowChosen = true;
    for (const MultiGridRowTableViewCell *row : std::as_const(rows))
        everyRowChosen = everyRowChosen && !vld::grid::rowAnswer(selectedAnswers, vld::grid::rowId(row->question)).empty();
    doneButton->setVisible(everyRowChosen && !tableView->isHidden());
}

void MultipleGridViewController::updateOrientation()
{
    const QSize window = parentWidget()->size();
    const bool landscape = vld::ui::isLandscape(window);
    // After Done only the turn back matters: the screen closes once the window stops being
    // landscape, and nothing else changes.
    if (completed) {
        if (!landscape)
            dismiss();
        return;
    }
    // The turn guide replaces the grid only on a window that is not tablet-sized, not landscape,
    // and has at least kMinimumLabelsForLandscape labels. Five labels upright on a phone-sized
    // window show the guide; three labels keep the grid.
    const bool turn = !vld::ui::isTabletSized(window) && !landscape && m_labels.size() >= kMinimumLabelsForLandscape;
    rotateGuide->setVisible(turn);
    tableView->setVisible(!turn);
    // Done follows the table's visibility, so it is updated after the swap.
    updateDoneButton();
}

void MultipleGridViewController::onDoneButton()
{
    completed = true;
    const QSize window = parentWidget()->size();
    // Upright: the screen closes first and then reports. dismiss only schedules deletion, so
    // reportFinished still runs on a live object.
    if (!vld::ui::isLandscape(window)) {
        dismiss();
        reportFinished();
        return;
    }
    reportFinished();
    // A desktop-sized window is never turned upright: it closes at once instead of waiting for that.
    if (vld::ui::isTabletSized(window)) {
        dismiss();
        return;
    }
    // Sideways phone: the grid and Done give way to the turn-back guide. completed makes the next
    // upright resize close the screen.
    tableView->hide();
    doneButton->hide();
    rotateBackGuide->show();
    vld::ui::fadeIn(rotateBackGuide, kGuideFadeMsecs);
}

void MultipleGridViewController::onCloseButton()
{
    // Close drops the choices: selectedAnswers is never reported, only the cancel.
    dismiss();
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->didCancelMultiGridAnswers)
        receiver->didCancelMultiGridAnswers();
}

void MultipleGridViewController::reportFinished()
{
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->didFinishedMultiGridAnswers)
        receiver->didFinishedMultiGridAnswers(Json(selectedAnswers), data);
    // didFinish follows the delegate call, so its listeners see the answers already handed over.
    emit didFinish();
}

void MultipleGridViewController::dismiss()
{
    // Several paths can reach this: the guide's close button, Escape, Done and an upright resize.
    // The flag keeps the teardown to a single run.
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

bool MultipleGridViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The screen keeps the parent's full size on every resize and chooses grid or guide again;
    // resizes after dismiss are ignored.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_dismissed) {
        setGeometry(parentWidget()->rect());
        updateOrientation();
    }
    // The filter only observes; the event always goes on to its target.
    return QWidget::eventFilter(watched, event);
}

void MultipleGridViewController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape after Done only closes, because the answers are already reported; before Done it
    // cancels as Close does.
    if (completed)
        dismiss();
    else
        onCloseButton();
}
