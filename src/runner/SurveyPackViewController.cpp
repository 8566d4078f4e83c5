/*
 * Runs a full survey pack one question per page. A Pager slides a strip of scrollable pages. Page
 * 0 is the section's opening header (absent in single-question mode), and each later page holds
 * one item's row. SurveyPackViewController supplies SurveyPackFlow's hooks: the flow fetches,
 * checks and sends sections, while the controller maps pages to items, builds rows as pages are
 * reached, and turns the navigation bar's back, next, skip and confirm into page moves or a
 * confirmation. The static openers present the runner inside a VLDSurveyNavigationController,
 * after a continue-or-start-over offer when answers are kept, and a startup function registers
 * them with the SDK facade.
 */
#include "SurveyPackViewController.h"

#include "SurveyNavigationView.h"
#include "VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "widgets/SurveyBaseTableViewCell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/** The column of one page: its card, at most `kMaxCardWidth` wide and centred on wider windows. */
class PageList final : public QWidget
{
public:
    // The column ends in a stretch, so a card inserted before it sits at the top and any spare
    // height stays below it.
    PageList()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        vld::ui::style::keepReadableColumn(this, SurveyPackViewController::kMaxCardWidth);
    }

    void setCell(QWidget *cell)
    {
        auto *column = static_cast<QVBoxLayout *>(layout());
        // Index 0 puts the card above the stretch added in the constructor.
        column->insertWidget(0, cell);
    }
};

} // namespace

/**
 * The pages side by side on a strip that only the runner moves; nothing scrolls them by hand.
 * Each page is a vertical list holding one card.
 */
class SurveyPackViewController::Pager final : public QWidget
{
public:
    // The strip has no layout: layoutPages places it and its pages by hand, and scrollTo moves it.
    explicit Pager(QWidget *parent)
        : QWidget(parent)
        , m_strip(new QWidget(this))
    {
    }

    // Stops a running slide before deleting the old pages and their rows, then builds `count`
    // fresh pages with only the first shown and page 0 current.
    void reset(int count)
    {
        if (m_slide)
            m_slide->stop();
        qDeleteAll(m_pages);
        m_pages.clear();
        for (int index = 0; index < count; ++index) {
            auto *page = new QScrollArea(m_strip);
            page->setFrameShape(QFrame::NoFrame);
            vld::ui::style::useThinScrollBars(page);
            page->setWidgetResizable(true);
            page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Not a Tab stop of its own: focus on a control inside scrolls the page to it.
            page->setFocusPolicy(Qt::NoFocus);
            page->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            page->setWidget(new PageList);
            // A growing answer lengthens its page: the line being typed stays in sight.
            connect(page->verticalScrollBar(), &QScrollBar::rangeChanged, page, [page] { keepCaretInSight(page); });
            page->setVisible(index == 0);
            m_pages << page;
        }
        m_current = 0;
        layoutPages();
    }

    int count() const { return int(m_pages.size()); }
    // Out-of-range indexes give nullptr; drawPage and moveToPage rely on this to ignore pages that
    // do not exist.
    QScrollArea *page(int index) const { return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr; }
    int current() const { return m_current; }

    // m_current is set first, so a resize or the end of the slide uses the new page. The target
    // page is shown before the strip moves so it is visible while sliding in; for example, with a
    // width of 400 and index 2 the strip goes to x = -800. When there is no animation or the strip
    // is already there, `moved` runs before this returns.
    void scrollTo(int index, bool animated, std::function<void()> moved)
    {
        m_current = index;
        if (m_slide)
            m_slide->stop();
        if (QScrollArea *shown = page(index))
            shown->show();
        const QPoint target(-index * width(), 0);
        if (!animated || m_strip->pos() == target) {
            m_strip->move(target);
            hidePagesOutOfSight();
            moved();
            return;
        }
        // With DeleteWhenStopped the animation deletes itself when stopped or finished, and the
        // QPointer m_slide then reads null.
        auto *slide = new QPropertyAnimation(m_strip, "pos", this);
        slide->setDuration(kPageSlideMsecs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(m_strip->pos());
        slide->setEndValue(target);
        connect(slide, &QPropertyAnimation::finished, this, [this, moved = std::move(moved)] {
            hidePagesOutOfSight();
            moved();
        });
        m_slide = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    // A slide cut short by the resize is stopped, and only the current page is left shown before
    // the strip is laid out again at the new width.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A new width (a turned or resized window) keeps the same page in view.
        if (m_slide) {
            m_slide->stop();
            hidePagesOutOfSight();
        }
        layoutPages();
    }

private:
    /**
     * Only the page in view stays shown once the strip has come to rest: the keyboard's Tab and
     * a screen reader would otherwise reach the controls of the pages beside it.
     */
    void hidePagesOutOfSight()
    {
        for (int index = 0; index < m_pages.size(); ++index)
            m_pages[index]->setVisible(index == m_current);
    }

    // The strip is as wide as all pages side by side, and at least one page wide when there are
    // none. For example, 3 pages in a 400×600 pager give a 1200×600 strip with pages at x 0, 400
    // and 800; with page 1 current the strip sits at x = -400.
    void layoutPages()
    {
        const QSize pageSize = size();
        m_strip->resize(qMax(1, int(m_pages.size())) * pageSize.width(), pageSize.height());
        for (int index = 0; index < m_pages.size(); ++index)
            m_pages[index]->setGeometry(index * pageSize.width(), 0, pageSize.width(), pageSize.height());
        m_strip->move(-m_current * pageSize.width(), 0);
    }

    QWidget *m_strip;
    QList<QScrollArea *> m_pages;
    QPointer<QPropertyAnimation> m_slide;
    int m_current = 0;
};

// The pager takes all spare height and the navigation bar sits under it; the bar's buttons and the
// answer delegate's open-end growth are routed to this controller.
SurveyPackViewController::SurveyPackViewController(QWidget *parent)
    : QWidget(parent)
    , SurveyPackFlow(this)
{
    setObjectName(QStringLiteral("SurveyPackViewController"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pager = new Pager(this);
    column->addWidget(m_pager, 1);
    m_navigationView = new SurveyNavigationView(this);
    column->addWidget(m_navigationView);
    m_navigationView->delegate.didPressBackButton = [this] { didPressBackButton(); };
    m_navigationView->delegate.didPressNextButton = [this] { didPressNextButton(); };
    m_navigationView->delegate.didPressSkipButton = [this] { didPressSkipButton(); };
    m_navigationView->delegate.didPressConfirmButton = [this] { didPressConfirmButton(); };

    answerDelegate()->didUpdateOpenEndInputView = [this] { keepTypingInView(); };
}

SurveyPackViewController::~SurveyPackViewController() = default;

// Returns nullptr without opening anything when a pack runner that is not dismissing is already a
// direct child of the overlay window, or when presentation fails. In those cases the new
// navigation controller is deleted. Otherwise it returns the presented navigation controller.
VLDSurveyNavigationController *SurveyPackViewController::presentSurveyPack(const QString &packId, SurveyPackDelegate delegate,
                                                                           std::function<void()> presented, bool continued)
{
    // One pack at a time: a pack offered again while one is being answered waits for a later offer.
    if (QWidget *window = vld::ui::overlayWindow()) {
        for (auto *shown : window->findChildren<VLDSurveyNavigationController *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!shown->isDismissing() && qobject_cast<SurveyPackViewController *>(shown->rootViewController()))
                return nullptr;
        }
    }
    auto *runner = new SurveyPackViewController;
    runner->packId = packId;
    runner->packType = QLatin1String(kSurveyPackTypeSurvey);
    runner->delegate = std::move(delegate);
    runner->isContinued = continued;
    auto *navigation = new VLDSurveyNavigationController(runner);
    if (!navigation->present(nullptr, true, std::move(presented))) {
        delete navigation;
        return nullptr;
    }
    return navigation;
}

// When the store offers no continue option, the pack opens at once. Otherwise an alert asks the
// respondent to start over, which clears the kept answers and opens a fresh run, or to continue,
// which opens in continue mode.
void SurveyPackViewController::openSurveyPack(const QString &packId, SurveyPackDelegate delegate, std::function<void()> presented)
{
    if (!VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId(packId)) {
        presentSurveyPack(packId, std::move(delegate), std::move(presented));
        return;
    }
    // One offer at a time; a pack offered again meanwhile waits for a later offer.
    static QPointer<VLDAlertController> offer;
    if (offer)
        return;
    // Captures by value because the actions run after this function has returned.
    const auto open = [packId, delegate, presented](bool continued) {
        if (!continued)
            VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(packId);
        presentSurveyPack(packId, delegate, presented, continued);
    };
    offer = new VLDAlertController(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_continue_survey_title")),
                                   VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_continue_survey")));
    offer->addAction(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_start_over")),
                     VLDAlertController::ActionStyle::Default, [open](const QStringList &) { open(false); });
    offer->addAction(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_continue")),
                     VLDAlertController::ActionStyle::Default, [open](const QStringList &) { open(true); });
    offer->present();
}

// showEvent fires on every show; m_loaded makes the first one the only one that loads the section.
void SurveyPackViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        viewDidLoad();
    }
}

// The "0 / 0" title holds the bar until the first section reply replaces it.
void SurveyPackViewController::viewDidLoad()
{
    visibleCollectionViewCellIndex = 0;
    setProgressTitle(QStringLiteral("0 / 0"));
    loadFirstSection();
    installCloseButton();
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(this))
        connect(navigation, &VLDSurveyNavigationController::titleTapped, this, &SurveyPackViewController::scrollToOpeningPage);
}

// A reply fills dataSource through takeSection, and the bar gets it in the form for the current
// mode. The redraw is deferred to the main thread. Each reply bumps m_sectionGeneration, so a
// deferred block or timer from an older reply returns without acting once a newer reply has come,
// and a destroyed controller is caught by the QPointer.
void SurveyPackViewController::buildDataSource(const Json &reply)
{
    takeSection(reply);
    if (isSingleQuestionMode())
        m_navigationView->setSingleDatasource(dataSource);
    else
        m_navigationView->setDatasource(dataSource);

    const int generation = ++m_sectionGeneration;
    QPointer<SurveyPackViewController> guarded(this);
    VLDSurveyUtilities::bringToMainThreadWithBlock([guarded, generation] {
        if (!guarded || guarded->m_sectionGeneration != generation)
            return;
        if (!guarded->section.is_null())
            guarded->sectionStartTime = nowSeconds();
        guarded->redrawPager();
        // The bar comes in for the page on screen: the opening page (null), or in single-question
        // mode the question, which may have been answered meanwhile.
        QTimer::singleShot(kOpeningBarDelayMsecs, guarded, [guarded, generation] {
            if (guarded && guarded->m_sectionGeneration == generation)
                guarded->m_navigationView->setCurrentDataObject(guarded->itemAtPage(guarded->visibleCollectionViewCellIndex));
        });
    });
}

// Items plus the opening page, unless in single-question mode: 4 items give 5 pages, or 4 in
// single-question mode.
int SurveyPackViewController::pageCount() const
{
    return int(dataSource.size()) + (isSingleQuestionMode() ? 0 : 1);
}

int SurveyPackViewController::pageOfItem(int index) const
{
    return isSingleQuestionMode() ? index : index + 1;
}

// Page 0 maps to index -1 outside single-question mode, so the opening page and any out-of-range
// page both give nullptr.
VLDSurveyDataObjectPtr SurveyPackViewController::itemAtPage(int page) const
{
    const int index = isSingleQuestionMode() ? page : page - 1;
    return index >= 0 && index < dataSource.size() ? dataSource[index] : nullptr;
}

// Only page 0 is built here; the other pages get their rows when moveToPage first reaches them.
void SurveyPackViewController::redrawPager()
{
    m_pager->reset(pageCount());
    visibleCollectionViewCellIndex = 0;
    drawPage(0);
    moveToPage(0, false);
}

QScrollArea *SurveyPackViewController::pageAt(int page) const
{
    return m_pager->page(page);
}

// Finds the row directly inside the page's PageList; nullptr when the page does not exist or has
// not been drawn yet.
SurveyBaseTableViewCell *SurveyPackViewController::cellAtPage(int page) const
{
    QScrollArea *area = pageAt(page);
    return area ? area->widget()->findChild<SurveyBaseTableViewCell *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Does nothing for a missing or already drawn page, so callers may call it before every move.
void SurveyPackViewController::drawPage(int page)
{
    QScrollArea *area = pageAt(page);
    if (!area || cellAtPage(page))
        return;
    SurveyBaseTableViewCell *cell = makeCell(page);
    static_cast<PageList *>(area->widget())->setCell(cell);
    cell->show();
}

SurveyBaseTableViewCell *SurveyPackViewController::makeCell(int page) const
{
    const VLDSurveyDataObjectPtr item = itemAtPage(page);
    // Item rows use group 0 in single-question mode and 1 otherwise; passing false means they show
    // no valid-answer mark.
    return item ? makeItemRow(item, isSingleQuestionMode() ? 0 : 1, false) : makeSectionHeaderRow();
}

// The target row is built before the slide starts, so the page arrives filled. The index is set
// before scrolling so hooks that run meanwhile read the new page.
void SurveyPackViewController::moveToPage(int page, bool animated)
{
    if (!pageAt(page))
        return;
    drawPage(page);
    visibleCollectionViewCellIndex = page;
    QPointer<SurveyPackViewController> guarded(this);
    m_pager->scrollTo(page, animated, [guarded] {
        if (guarded)
            guarded->updateProgressTitle();
    });
    // The title follows the page at once; the slide only shows the way there.
    updateProgressTitle();
}

// Converts a dataSource index to its page and sets the bar for that item.
void SurveyPackViewController::goToItem(int index)
{
    moveToPage(pageOfItem(index));
    m_navigationView->setCurrentDataObject(dataSource[index]);
}

// The title is empty on the opening page, on asset items, or when the section counts no questions.
// Otherwise it shows the item's number over the total, for example "3 / 7".
void SurveyPackViewController::updateProgressTitle()
{
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    if (!item || item->type == QLatin1String(kSurveyItemAsset) || totalQuestionCount == 0) {
        setProgressTitle(QString());
        return;
    }
    setProgressTitle(QStringLiteral("%1 / %2").arg(item->questionNumber).arg(totalQuestionCount));
}

void SurveyPackViewController::setProgressTitle(const QString &title)
{
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(this))
        navigation->setTitle(title);
}

// Ignored while a section is being sent or the pack is finishing. From the opening page it goes to
// the first item, or confirms a section that has no items. From an item it stays put on a refused
// answer, confirms after the last item, and otherwise moves one item on. For example, with 3
// items, next on index 2 confirms.
void SurveyPackViewController::didPressNextButton()
{
    if (isSubmitting() || isFinishing())
        return;
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    if (!item) {
        // A section without items has nothing to page through: its opening page completes it.
        if (dataSource.isEmpty())
            didPressConfirmButton();
        else
            goToItem(0);
        return;
    }
    if (holdOnRefusedAnswer(item))
        return;
    if (item->index + 1 < dataSource.size())
        goToItem(item->index + 1);
    else
        didPressConfirmButton();
}

// Only a required item whose answer fails validation holds. It is added once to
// invalidDataObjects, which is created on the first refusal, and the rows are re-marked. Returning
// true keeps the caller on the page.
bool SurveyPackViewController::holdOnRefusedAnswer(const VLDSurveyDataObjectPtr &item)
{
    if (!item->required || VLDSurveyValidationManager::shared().validAnswerOnDataObject(*item))
        return false;
    VLDSurveyDataObjects refused = invalidDataObjects.value_or(VLDSurveyDataObjects());
    if (!refused.contains(item))
        refused << item;
    invalidDataObjects = refused;
    markInvalidCells();
    return true;
}

// Skip behaves like next, so a required question with an invalid answer cannot be passed this way
// either.
void SurveyPackViewController::didPressSkipButton()
{
    didPressNextButton();
}

// Does nothing on the opening page. From the first item it returns to the opening page, except in
// single-question mode, which has no opening page.
void SurveyPackViewController::didPressBackButton()
{
    if (isSubmitting() || isFinishing())
        return;
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    if (!item)
        return;
    if (item->index >= 1) {
        goToItem(item->index - 1);
        return;
    }
    if (isSingleQuestionMode())
        return;
    moveToPage(0);
    m_navigationView->setCurrentDataObject(nullptr);
}

// Reached by tapping the navigation title; ignored while sending or finishing.
void SurveyPackViewController::scrollToOpeningPage()
{
    if (isSingleQuestionMode() || isSubmitting() || isFinishing())
        return;
    moveToPage(0);
    m_navigationView->setCurrentDataObject(nullptr);
}

void SurveyPackViewController::didPressConfirmButton()
{
    confirmSection();
}

// Marks the rows and moves to the first item the confirmation refused.
void SurveyPackViewController::showInvalidItems()
{
    markInvalidCells();
    goToItem(invalidDataObjects->front()->index);
}

// Only the next button shows the spinner.
void SurveyPackViewController::showBusy(bool busy)
{
    if (busy)
        m_navigationView->nextButton()->showLoadingIndicator();
    else
        m_navigationView->nextButton()->hideLoadingIndicator();
}

void SurveyPackViewController::leaveSection()
{
    m_navigationView->hideNavigationView();
}

// A changed answer may clear a red mark and change what the bar offers for this item.
void SurveyPackViewController::answerChanged(const VLDSurveyDataObjectPtr &item)
{
    recheckInvalidItems();
    m_navigationView->setCurrentDataObject(item);
}

// Each drawn row with a data object gets the whole refused list and decides from it whether it is
// marked; pages not drawn yet are skipped.
void SurveyPackViewController::markInvalidCells()
{
    const VLDSurveyDataObjects invalid = invalidDataObjects.value_or(VLDSurveyDataObjects());
    for (int page = 0; page < pageCount(); ++page) {
        if (SurveyBaseTableViewCell *cell = cellAtPage(page); cell && cell->data) {
            cell->invalidQuestions = invalid;
            cell->setAsInvalidQuestion(cell->isInvalidCell());
        }
    }
}

// Drops items whose answers are now valid and never adds new ones; before the first refusal, when
// the optional is empty, nothing is checked.
void SurveyPackViewController::recheckInvalidItems()
{
    if (!invalidDataObjects)
        return;
    // Only questions already refused stay marked; one still to be reached is not red before its turn.
    const VLDSurveyDataObjects stillInvalid = VLDSurveyValidationManager::shared().invalidDataObjects(dataSource);
    VLDSurveyDataObjects marked;
    for (const VLDSurveyDataObjectPtr &item : *invalidDataObjects) {
        if (stillInvalid.contains(item))
            marked << item;
    }
    invalidDataObjects = marked;
    markInvalidCells();
}

// Deferred one event-loop turn so the grown field is laid out before scrolling; the QPointer
// covers a page deleted by a reset meanwhile.
void SurveyPackViewController::keepTypingInView()
{
    QPointer<QScrollArea> page = pageAt(visibleCollectionViewCellIndex);
    QTimer::singleShot(0, this, [page] {
        if (page)
            keepCaretInSight(page);
    });
}

// Replaces the item's row with one built afresh. If the keyboard focus was inside the old row, the
// first visible, enabled control of the new row that takes Tab focus gets it.
void SurveyPackViewController::reloadRowOfItem(const VLDSurveyDataObjectPtr &item)
{
    const int page = pageOfItem(int(dataSource.indexOf(item)));
    QWidget *focus = QApplication::focusWidget();
    bool hadFocus = false;
    if (SurveyBaseTableViewCell *old = cellAtPage(page)) {
        hadFocus = focus && old->isAncestorOf(focus);
        // Not deleted at once: the row may be the one calling.
        old->hide();
        // Detaching it from the page stops cellAtPage from finding it, so drawPage builds the new
        // row.
        old->setParent(nullptr);
        old->deleteLater();
    }
    drawPage(page);
    // The keyboard stays on the question: the new row's first control takes the focus the old row had.
    SurveyBaseTableViewCell *cell = hadFocus ? cellAtPage(page) : nullptr;
    for (QWidget *control : cell ? cell->findChildren<QWidget *>() : QList<QWidget *>()) {
        if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Fills the whole controller with the survey base colour before its children are painted.
void SurveyPackViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VLDSurveyUIUtilities::baseBackgroundColor());
}

namespace {

// Installs the facade's full-pack presenter. Its delegate only forwards a finished pack to the
// SDK; the single-question callbacks stay empty and so are never called.
void registerWithTheFacade()
{
    VLDSDK::shared().taskPresenters().showSurveyPack = [](const QString &packId, std::function<void()> presented) {
        SurveyPackDelegate delegate;
        delegate.didFinishSurveyPack = [](const QString &finishedPackId, const Json &reply) {
            VLDSDK::shared().didFinishSurveyPack(finishedPackId, reply);
        };
        SurveyPackViewController::openSurveyPack(packId, std::move(delegate), std::move(presented));
    };
}

} // namespace

// The facade opens full survey packs in this runner as soon as the SDK is loaded.
Q_COREAPP_STARTUP_FUNCTION(registerWithTheFacade)
