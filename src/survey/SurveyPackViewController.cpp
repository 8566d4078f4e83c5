/*
 * Runs a survey pack on screen. A horizontal pager holds one page per section item, plus an
 * opening page for the section unless a single question is shown, and the navigation bar below
 * moves between pages. Each section is fetched from the backend, built into data objects and,
 * after validation on confirm, submitted. A reply that carries a further section rebuilds the
 * pager in place; otherwise the pack finishes with a toast and the screen closes. Cell answers
 * arrive through one shared answer delegate and land on the data objects. Outside single-question
 * mode, they are also mirrored in the answer store so that a section can be resumed.
 */
#include "SurveyPackViewController.h"

#include "SurveyNavigationView.h"
#include "VLDSurveyNavigationController.h"
#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDLocalTempFiles.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "survey/VLDSurveyCalls.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"
#include "widgets/SurveyAnswerDelegate.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/SurveyCellFactory.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCloseIconSide = 26;
constexpr char kCloseImage[] = "xmark.circle.fill";
/** Room kept below the line being typed when a growing answer scrolls its page. */
constexpr int kTypingMargin = 24;

// Converts the platform clock's milliseconds to fractional seconds; for example, 1500 ms gives
// 1.5. The section start and end times use this value.
double nowSeconds()
{
    return double(VLDPlatform::clock().now().toMSecsSinceEpoch()) / 1000.0;
}

/** The column of one page: its card, at most `kMaxCardWidth` wide and centred on wider windows. */
class PageList final : public QWidget
{
public:
    PageList()
    {
        // The stretch is added before any card, and the card is later inserted at index 0. This
        // keeps the card at the top, with spare height below it.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
    }

    void setCell(QWidget *cell)
    {
        auto *column = static_cast<QVBoxLayout *>(layout());
        column->insertWidget(0, cell);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The side margins centre the card. A width W gives margins of (W - kMaxCardWidth) / 2 on
        // each side, and 0 once W is no wider than the card. The check avoids setting margins
        // again and relaying out when nothing has changed.
        const int side = qMax(0, (width() - SurveyPackViewController::kMaxCardWidth) / 2);
        if (layout()->contentsMargins().left() != side)
            layout()->setContentsMargins(side, 0, side, 0);
        QWidget::resizeEvent(event);
    }
};

/** Scrolls `page` so that the line being typed in a field of it, if any, is in sight. */
void keepCaretInSight(QScrollArea *page)
{
    QWidget *typing = QApplication::focusWidget();
    // Only a focused widget inside this page counts. Focus anywhere else leaves the scroll
    // position alone.
    if (!typing || !page->widget()->isAncestorOf(typing))
        return;
    auto *text = qobject_cast<QTextEdit *>(typing);
    // For a text edit, cursorRect is in its viewport's coordinates, so it is mapped from the
    // viewport. Any other focused widget is kept in sight as a whole.
    const QRect caret = text ? text->cursorRect() : typing->rect();
    const QPoint centre = (text ? text->viewport() : typing)->mapTo(page->widget(), caret.center());
    // The vertical margin of half the caret height plus kTypingMargin keeps the caret line and
    // some space below it visible. The horizontal margin is 0 because pages never scroll sideways.
    page->ensureVisible(centre.x(), centre.y(), 0, caret.height() / 2 + kTypingMargin);
}

/** A file the runner may delete: one inside the SDK's own temporary folder. */
bool isOwnTemporaryFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Both paths are made canonical, which resolves links and "..". A file that does not exist
    // gives an empty path and is rejected. The added "/" stops a sibling folder whose name merely
    // starts with the temporary folder's name from matching.
    const QString folder = QDir(VLDLocalTempFiles::directory()).canonicalPath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

} // namespace

/**
 * The pages side by side on a strip that only the runner moves; nothing scrolls them by hand.
 * Each page is a vertical list holding one card.
 */
class SurveyPackViewController::Pager final : public QWidget
{
public:
    explicit Pager(QWidget *parent)
        : QWidget(parent)
        , m_strip(new QWidget(this))
    {
    }

    void reset(int count)
    {
        // A running slide is stopped before the old pages go, so it cannot keep moving the strip
        // once the new pages are laid out.
        if (m_slide)
            m_slide->stop();
        // Deleting each page also deletes its card, so all drawn cells disappear with a reset.
        qDeleteAll(m_pages);
        m_pages.clear();
        for (int index = 0; index < count; ++index) {
            auto *page = new QScrollArea(m_strip);
            page->setFrameShape(QFrame::NoFrame);
            page->setWidgetResizable(true);
            page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            page->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            page->setWidget(new PageList);
            // A growing answer lengthens its page: the line being typed stays in sight.
            connect(page->verticalScrollBar(), &QScrollBar::rangeChanged, page, [page] { keepCaretInSight(page); });
            page->show();
            m_pages << page;
        }
        // Every reset starts again at page 0, whatever page was shown before.
        m_current = 0;
        layoutPages();
    }

    int count() const { return int(m_pages.size()); }
    QScrollArea *page(int index) const { return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr; }
    int current() const { return m_current; }

    void scrollTo(int index, bool animated, std::function<void()> moved)
    {
        m_current = index;
        if (m_slide)
            m_slide->stop();
        // The strip moves left by one page width per index. For example, page 2 in a
        // 400-pixel-wide pager puts the strip at x = -800.
        const QPoint target(-index * width(), 0);
        // Without animation, or when the strip is already in place, the strip moves at once and
        // `moved` runs synchronously inside this call.
        if (!animated || m_strip->pos() == target) {
            m_strip->move(target);
            moved();
            return;
        }
        // The animation belongs to the pager and deletes itself when stopped, which turns the
        // QPointer m_slide back to null. Here, `moved` runs only from its finished signal.
        auto *slide = new QPropertyAnimation(m_strip, "pos", this);
        slide->setDuration(kPageSlideMsecs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(m_strip->pos());
        slide->setEndValue(target);
        connect(slide, &QPropertyAnimation::finished, this, std::move(moved));
        m_slide = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A new width (a turned or resized window) keeps the same page in view.
        if (m_slide)
            m_slide->stop();
        layoutPages();
    }

private:
    void layoutPages()
    {
        const QSize pageSize = size();
        // The strip is at least one page wide even with no pages. Each page has the pager's full
        // size and sits at index × width.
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

SurveyPackViewController::SurveyPackViewController(QWidget *parent)
    : QWidget(parent)
    , m_answerDelegate(std::make_shared<SurveyAnswerDelegate>())
{
    setObjectName(QStringLiteral("SurveyPackViewController"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The pager takes all spare height through stretch factor 1, and the navigation view keeps its
    // own height below it.
    m_pager = new Pager(this);
    column->addWidget(m_pager, 1);
    m_navigationView = new SurveyNavigationView(this);
    column->addWidget(m_navigationView);
    // These lambdas capture the raw this. The navigation view is a child of this widget, so its
    // delegate calls cannot outlive it.
    m_navigationView->delegate.didPressBackButton = [this] { didPressBackButton(); };
    m_navigationView->delegate.didPressNextButton = [this] { didPressNextButton(); };
    m_navigationView->delegate.didPressSkipButton = [this] { didPressSkipButton(); };
    m_navigationView->delegate.didPressConfirmButton = [this] { didPressConfirmButton(); };

    // One answer delegate serves every cell through a shared pointer handed out in makeCell. Its
    // callbacks route cell events back to this runner.
    m_answerDelegate->didAnswer = [this](const Json &answer, const VLDSurveyDataObjectPtr &item) { didAnswer(answer, item); };
    m_answerDelegate->cancelAnswersForObject = [this](const VLDSurveyDataObjectPtr &item) { cancelAnswersForObject(item); };
    m_answerDelegate->imageUploadAnswersWithImages = [this](const QVariantList &images, const VLDSurveyDataObjectPtr &item) {
        imageUploadAnswersWithImages(images, item);
    };
    m_answerDelegate->recordingCreatedAtURL = [this](const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item) {
        recordingCreatedAtURL(file, seconds, item);
    };
    m_answerDelegate->reloadDataSourceWithOpenEndType = [this](const VLDSurveyDataObjectPtr &item) {
        didChangeAnswerTypeToOpenEndWithDataObject(item);
    };
    m_answerDelegate->didUpdateOpenEndInputView = [this] { keepTypingInView(); };
    m_answerDelegate->didFinishedMultiGridAnswers = [this](const Json &answers, const VLDSurveyDataObjectPtr &item) {
        didFinishedMultiGridAnswers(answers, item);
    };
}

SurveyPackViewController::~SurveyPackViewController() = default;

VLDSurveyNavigationController *SurveyPackViewController::presentSurveyPack(const QString &packId, SurveyPackDelegate delegate,
                                                                           std::function<void()> presented)
{
    // One pack at a time: a pack offered again while one is being answered waits for a later offer.
    if (QWidget *window = vld::ui::overlayWindow()) {
        // Only direct children of the overlay window are checked. A navigation controller that is
        // already dismissing does not count, so a new pack can open while the previous one
        // animates away.
        for (auto *shown : window->findChildren<VLDSurveyNavigationController *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!shown->isDismissing() && qobject_cast<SurveyPackViewController *>(shown->rootViewController()))
                return nullptr;
        }
    }
    auto *runner = new SurveyPackViewController;
    runner->packId = packId;
    runner->packType = QLatin1String(kSurveyPackTypeSurvey);
    runner->delegate = std::move(delegate);
    auto *navigation = new VLDSurveyNavigationController(runner);
    // If presentation fails, the navigation controller is deleted and the caller gets nullptr,
    // just as when another pack is running.
    if (!navigation->present(nullptr, true, std::move(presented))) {
        delete navigation;
        return nullptr;
    }
    return navigation;
}

void SurveyPackViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // viewDidLoad runs once, on the first show rather than in the constructor. This means packId,
    // delegate and the single-question fields set between construction and presentation are
    // already in place.
    if (!m_loaded) {
        m_loaded = true;
        viewDidLoad();
    }
}

void SurveyPackViewController::viewDidLoad()
{
    // Temporary files left by earlier runs are cleared before this pack starts.
    VLDLocalTempFiles::clearAllLocalTempFiles();
    visibleCollectionViewCellIndex = 0;
    setProgressTitle(QStringLiteral("0 / 0"));
    if (isSingleQuestionMode()) {
        // Single-question mode builds its own reply with a null section and makes no backend call.
        Json reply{{"section", nullptr}, {"questions", Json::array({singleQuestion})}};
        buildDataSource(reply);
    } else {
        requestFirstSection();
    }

    // The close button and the title-tap shortcut exist only when the runner sits inside a survey
    // navigation controller.
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(this)) {
        m_closeButton = new QToolButton;
        m_closeButton->setObjectName(QStringLiteral("surveyCloseButton"));
        m_closeButton->setCursor(Qt::PointingHandCursor);
        m_closeButton->setAutoRaise(true);
        m_closeButton->setIconSize(QSize(kCloseIconSide, kCloseIconSide));
        m_closeButton->setIcon(VLDImages::named(QLatin1String(kCloseImage), VLDSurveyColor::base3GrayColor()));
        m_closeButton->setToolTip(vld::ui::text("text_close"));
        connect(m_closeButton, &QToolButton::clicked, this, &SurveyPackViewController::onDismiss);
        navigation->setLeftBarButtonItem(m_closeButton);
        connect(navigation, &VLDSurveyNavigationController::titleTapped, this, &SurveyPackViewController::scrollToOpeningPage);
    }
}

void SurveyPackViewController::requestFirstSection()
{
    QPointer<SurveyPackViewController> guarded(this);
    // Without a section there is nothing to show; the screen waits with its close button.
    VLDSurveyCalls::getFullSurveySections(packId, [guarded](const Json &reply) {
        // The reply may arrive after the runner is gone, hence the guard. A reply without a
        // section, or a failure (the handler passed here is nullptr), leaves the empty screen in
        // place.
        if (guarded && VLDSurveyCalls::replyHasSection(reply))
            guarded->buildDataSource(reply);
    }, nullptr);
}

void SurveyPackViewController::buildDataSource(const Json &reply)
{
    section = vld::json::member(reply, "section");
    ABTestingAssets = vld::json::array(reply, "ABTestingAsset");
    questions = vld::json::array(reply, "questions");
    sectionAssets = vld::json::array(reply, "assets");

    if (isSingleQuestionMode()) {
        dataSource = {VLDSurveyDataObject::initAsQuestion(singleQuestion, 0)};
        dataSource.front()->questionNumber = 1;
    } else {
        Json stored;
        // When resuming, answers kept for this pack are looked up under the current section's id
        // and fed into the new data objects.
        if (isContinued) {
            const Json kept = VLDSurveyAnswerStore::tempAnswersForSurveyPack(packId);
            stored = vld::json::member(kept, vld::json::key(sectionId()));
        }
        dataSource = VLDSurveySectionDataSource::build(reply, stored);
    }
    // Asset items are not questions. For example, five items, one of them an asset, give a total
    // of 4.
    totalQuestionCount = 0;
    for (const VLDSurveyDataObjectPtr &item : std::as_const(dataSource)) {
        if (item->type != QLatin1String(kSurveyItemAsset))
            ++totalQuestionCount;
    }

    // A new section starts with no invalid marks, which also turns recheckInvalidItems off until
    // the next failed confirm.
    invalidDataObjects.reset();
    if (isSingleQuestionMode())
        m_navigationView->setSingleDatasource(dataSource);
    else
        m_navigationView->setDatasource(dataSource);

    // Each build takes a new generation number. If build 4 arrives before the queued block of
    // build 3 runs, that block and its delayed bar update see 4 and do nothing. This keeps a
    // superseded section from being drawn over the current one.
    const int generation = ++m_sectionGeneration;
    QPointer<SurveyPackViewController> guarded(this);
    // The redraw is queued so it happens after the current call chain returns; in
    // onSectionSubmitted, that chain includes the setTempSection call.
    VLDSurveyUtilities::bringToMainThreadWithBlock([guarded, generation] {
        if (!guarded || guarded->m_sectionGeneration != generation)
            return;
        // Only a real section gets a start time; the null section of single-question mode leaves
        // sectionStartTime as it was.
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

// Four items give five pages with the opening page, or four pages in single-question mode.
int SurveyPackViewController::pageCount() const
{
    return int(dataSource.size()) + (isSingleQuestionMode() ? 0 : 1);
}

int SurveyPackViewController::pageOfItem(int index) const
{
    return isSingleQuestionMode() ? index : index + 1;
}

VLDSurveyDataObjectPtr SurveyPackViewController::itemAtPage(int page) const
{
    // Page 0 is the opening page, so page 3 maps to item 2. Pages outside the items, including the
    // opening page, give nullptr.
    const int index = isSingleQuestionMode() ? page : page - 1;
    return index >= 0 && index < dataSource.size() ? dataSource[index] : nullptr;
}

void SurveyPackViewController::redrawPager()
{
    // All pages are rebuilt empty and only page 0 gets a card here. Other pages are drawn lazily
    // when moveToPage reaches them.
    m_pager->reset(pageCount());
    visibleCollectionViewCellIndex = 0;
    drawPage(0);
    moveToPage(0, false);
}

QScrollArea *SurveyPackViewController::pageAt(int page) const
{
    return m_pager->page(page);
}

SurveyBaseTableViewCell *SurveyPackViewController::cellAtPage(int page) const
{
    QScrollArea *area = pageAt(page);
    // The cell is a direct child of the page's PageList, so the search stays at one level and
    // never finds a nested cell.
    return area ? area->widget()->findChild<SurveyBaseTableViewCell *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void SurveyPackViewController::drawPage(int page)
{
    QScrollArea *area = pageAt(page);
    // A page that already holds a cell keeps it, so what was entered there survives moving away
    // and back. To replace it, redrawPageOfItem first detaches the old cell.
    if (!area || cellAtPage(page))
        return;
    SurveyBaseTableViewCell *cell = makeCell(page);
    static_cast<PageList *>(area->widget())->setCell(cell);
    cell->show();
}

SurveyBaseTableViewCell *SurveyPackViewController::makeCell(int page) const
{
    const VLDSurveyDataObjectPtr item = itemAtPage(page);
    // The page without an item is the opening page, which shows the section's own information and
    // attachments.
    if (!item) {
        auto *header = new SurveyBaseTableViewCell;
        header->sectionInfo = section;
        header->setCell();
        header->setSectionInfo();
        header->setAttachmentArea();
        header->indexPath = {0, 0};
        return header;
    }
    // The factory returns nullptr for item types it has no widget for; a plain base cell then
    // stands in.
    SurveyBaseTableViewCell *cell = SurveyCellFactory::cellForDataObject(*item);
    const bool plainFrame = !cell;
    if (plainFrame)
        cell = new SurveyBaseTableViewCell;
    cell->data = item;
    cell->delegate = m_answerDelegate;
    // The cell gets the current invalid list so that it can mark itself when drawn after a failed
    // confirm.
    cell->invalidQuestions = invalidDataObjects.value_or(VLDSurveyDataObjects());
    cell->ABTestingAssets = VLDSurveySectionDataSource::imageAssetsForDataObject(*item, ABTestingAssets);
    cell->setCell();
    if (plainFrame) {
        // No widget of this library answers this kind of item yet: the respondent still reads it
        // and, when it is optional, skips it.
        cell->setQuestionTitle();
        cell->setAttachmentArea();
        cell->setGuideLabel();
    }
    // Outside single-question mode, items sit in index-path section 1, behind the opening page in
    // section 0. The row is the item's index in dataSource.
    cell->indexPath = {isSingleQuestionMode() ? 0 : 1, item->index};
    cell->delegateViewController = const_cast<SurveyPackViewController *>(this);
    return cell;
}

void SurveyPackViewController::moveToPage(int page, bool animated)
{
    // Page numbers with no page are ignored, so callers need not check bounds.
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

void SurveyPackViewController::goToItem(int index)
{
    // dataSource[index] is read unchecked, so index must be a valid item index.
    moveToPage(pageOfItem(index));
    m_navigationView->setCurrentDataObject(dataSource[index]);
}

void SurveyPackViewController::updateProgressTitle()
{
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    // The title is empty on the opening page, on asset items and when the section has no
    // questions. Otherwise it reads, for example, "3 / 7" for question number 3 of 7.
    if (!item || item->type == QLatin1String(kSurveyItemAsset) || totalQuestionCount == 0) {
        setProgressTitle(QString());
        return;
    }
    setProgressTitle(QStringLiteral("%1 / %2").arg(item->questionNumber).arg(totalQuestionCount));
}

void SurveyPackViewController::setProgressTitle(const QString &title)
{
    // The title is kept even when there is no navigation controller to show it yet.
    m_progressTitle = title;
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(this))
        navigation->setTitle(title);
}

void SurveyPackViewController::didPressNextButton()
{
    // Navigation is ignored while a submission is in flight or the pack is finishing, so the data
    // source cannot shift under a pending reply.
    if (m_submitting || m_finishing)
        return;
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    // No item means the opening page: the first press goes to item 0.
    if (!item) {
        // A section without items has nothing to page through: its opening page completes it.
        if (dataSource.isEmpty())
            didPressConfirmButton();
        else
            goToItem(0);
        return;
    }
    // Next on the last item confirms the section instead of moving.
    if (item->index + 1 < dataSource.size())
        goToItem(item->index + 1);
    else
        didPressConfirmButton();
}

void SurveyPackViewController::didPressSkipButton()
{
    // Skip moves exactly like next; any required-answer check happens only on confirm.
    didPressNextButton();
}

void SurveyPackViewController::didPressBackButton()
{
    if (m_submitting || m_finishing)
        return;
    const VLDSurveyDataObjectPtr item = itemAtPage(visibleCollectionViewCellIndex);
    // The opening page has nothing before it.
    if (!item)
        return;
    if (item->index >= 1) {
        goToItem(item->index - 1);
        return;
    }
    // In single-question mode the only item has no opening page to go back to.
    if (isSingleQuestionMode())
        return;
    moveToPage(0);
    m_navigationView->setCurrentDataObject(nullptr);
}

void SurveyPackViewController::scrollToOpeningPage()
{
    if (isSingleQuestionMode() || m_submitting || m_finishing)
        return;
    moveToPage(0);
    m_navigationView->setCurrentDataObject(nullptr);
}

void SurveyPackViewController::didPressConfirmButton()
{
    if (m_submitting || m_finishing)
        return;
    // Invalid items are remembered and marked, and the view jumps to the first of them. Otherwise
    // the collected answers are confirmed as a single question or submitted as a section.
    VLDSurveyValidationManager::shared().validateAnswersOnDataObjects(dataSource, [this](const VLDSurveyDataObjects &invalid) {
        if (!invalid.isEmpty()) {
            invalidDataObjects = invalid;
            markInvalidCells();
            goToItem(invalid.front()->index);
            return;
        }
        const Json answers = VLDSurveyValidationManager::shared().getAnswersOnDataObjects(dataSource);
        if (isSingleQuestionMode())
            confirmSingleQuestion(answers);
        else
            submitSection(answers);
    });
}

void SurveyPackViewController::markInvalidCells()
{
    // An absent list counts as empty, which clears every mark.
    const VLDSurveyDataObjects invalid = invalidDataObjects.value_or(VLDSurveyDataObjects());
    for (int page = 0; page < pageCount(); ++page) {
        // The opening page has no data and is skipped. Pages not drawn yet have no cell and pick
        // up the list in makeCell instead.
        if (SurveyBaseTableViewCell *cell = cellAtPage(page); cell && cell->data) {
            cell->invalidQuestions = invalid;
            cell->setAsInvalidQuestion(cell->isInvalidCell());
        }
    }
}

void SurveyPackViewController::recheckInvalidItems()
{
    // Answers are rechecked only after a confirm has found invalid items, so marks never appear
    // before the first confirm.
    if (!invalidDataObjects)
        return;
    invalidDataObjects = VLDSurveyValidationManager::shared().invalidDataObjects(dataSource);
    markInvalidCells();
}

void SurveyPackViewController::confirmSingleQuestion(const Json &answers)
{
    // A lone question belongs to no section, so it is never sent as one: its answer goes to the
    // opener, or, when the opener takes none, the screen simply closes.
    if (!delegate.didFinishSingleQuestionForQuestionId || !answers.is_object() || answers.empty()) {
        dismissScreen();
        return;
    }
    m_navigationView->nextButton()->showLoadingIndicator();
    const VLDSurveyDataObjectPtr &item = dataSource.front();
    // The first member's value of the answers object is handed over with the question id and
    // question JSON. The loading indicator stays on until the opener acts.
    delegate.didFinishSingleQuestionForQuestionId(questionIdOf(*item), answers.begin().value(), item->question);
}

void SurveyPackViewController::submitSection(const Json &answers)
{
    // A branch chosen by the answers wins. Otherwise the section's own nextSectionId is used if it
    // is non-empty; without either, no next section is sent.
    std::optional<QString> nextSectionId = VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects(dataSource);
    if (!nextSectionId) {
        const QString following = vld::json::string(section, "nextSectionId");
        if (!following.isEmpty())
            nextSectionId = following;
    }
    sectionEndTime = nowSeconds();

    VLDSectionCompletion completion;
    completion.packId = packId;
    completion.packType = packType;
    completion.answers = answers;
    completion.sectionId = sectionId();
    completion.campaignId = campaignId;
    completion.sectionAnswerDuration = VLDSurveyCalls::sectionAnswerDuration(sectionStartTime, sectionEndTime);
    completion.nextSectionId = nextSectionId;

    // The flag and the disabled close button keep the respondent from leaving or confirming again
    // until the backend replies.
    m_submitting = true;
    m_navigationView->nextButton()->showLoadingIndicator();
    if (m_closeButton)
        m_closeButton->setEnabled(false);
    QPointer<SurveyPackViewController> guarded(this);
    VLDSurveyCalls::surveySectionCompletion(completion,
        [guarded, nextSectionId](const Json &reply) {
            if (guarded)
                guarded->onSectionSubmitted(reply, nextSectionId);
        },
        [guarded](const Json &) {
            if (guarded)
                guarded->onSubmissionFailed();
        });
}

void SurveyPackViewController::onSectionSubmitted(const Json &reply, const std::optional<QString> &nextSectionId)
{
    m_submitting = false;
    // Recordings and stored answers are dropped only once the backend has accepted the section.
    removeAllLocalRecordings();
    VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(packId);
    if (m_closeButton)
        m_closeButton->setEnabled(true);
    // The runner continues in place only when a next section was chosen and the reply carries one.
    // Any other reply finishes the pack.
    if (nextSectionId && VLDSurveyCalls::replyHasSection(reply)) {
        m_navigationView->nextButton()->hideLoadingIndicator();
        m_navigationView->hideNavigationView();
        buildDataSource(reply);
        // The section actually shown is the one to resume, also when the branching said "FINISH".
        VLDSurveyAnswerStore::setTempSection(sectionId(), packId);
        return;
    }
    finishPack(reply);
}

void SurveyPackViewController::onSubmissionFailed()
{
    // On failure the controls come back. Answers stay on the data objects and in the store, so
    // confirming again resends them.
    m_submitting = false;
    m_navigationView->nextButton()->hideLoadingIndicator();
    if (m_closeButton)
        m_closeButton->setEnabled(true);
}

void SurveyPackViewController::finishPack(const Json &reply)
{
    // m_finishing blocks navigation during the toast, but m_submitting is already false, so the
    // close button still works.
    m_finishing = true;
    // The pack is complete at the backend: the delegate hears of it even if the screen is closed meanwhile.
    QPointer<SurveyPackViewController> guarded(this);
    VLDSurveyUIUtilities::showToastMessage(
        VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_successfully_completed")), kFinishedToastSeconds,
        [guarded, finished = delegate.didFinishSurveyPack, pack = packId, reply] {
            if (finished)
                finished(pack, reply);
            if (!guarded)
                return;
            guarded->m_navigationView->nextButton()->hideLoadingIndicator();
            guarded->dismissScreen();
        });
}

void SurveyPackViewController::onDismiss()
{
    if (m_submitting)
        return;
    // Only single-question mode reports a close without answers; closing a pack itself is silent.
    if (isSingleQuestionMode() && delegate.didDismissWithNoAnswers)
        delegate.didDismissWithNoAnswers();
    dismissScreen();
}

void SurveyPackViewController::dismissScreen()
{
    // Outside a navigation controller, the runner deletes itself later instead.
    if (VLDSurveyNavigationController *navigation = VLDSurveyNavigationController::of(this))
        navigation->dismiss(true);
    else
        deleteLater();
}

QString SurveyPackViewController::sectionId() const
{
    return vld::json::string(section, "objectId");
}

QString SurveyPackViewController::questionIdOf(const VLDSurveyDataObject &item)
{
    return vld::json::string(item.question, "objectId");
}

void SurveyPackViewController::didAnswer(const Json &answer, const VLDSurveyDataObjectPtr &item)
{
    if (!item)
        return;
    // The answer lands on the data object first; the recheck and the bar update then read it from
    // there. The store mirrors it under question, section and pack outside single-question mode.
    item->answer = answer;
    recheckInvalidItems();
    m_navigationView->setCurrentDataObject(item);
    if (!isSingleQuestionMode())
        VLDSurveyAnswerStore::setTempSurveyAnswers(answer, questionIdOf(*item), sectionId(), packId);
}

void SurveyPackViewController::cancelAnswersForObject(const VLDSurveyDataObjectPtr &item)
{
    if (!item)
        return;
    item->clearAnswers();
    if (!isSingleQuestionMode()) {
        VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion(questionIdOf(*item), sectionId(), packId);
        // A grid keeps its rows' answers under the row ids.
        for (const Json &row : item->questions.is_array() ? item->questions : Json::array())
            VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion(vld::json::string(row, "objectId"), sectionId(), packId);
    }
    recheckInvalidItems();
    m_navigationView->setCurrentDataObject(item);
}

void SurveyPackViewController::imageUploadAnswersWithImages(const QVariantList &images, const VLDSurveyDataObjectPtr &item)
{
    // Images are kept only on the data object; nothing of them goes into the answer store.
    if (item)
        item->localImages = images;
}

void SurveyPackViewController::recordingCreatedAtURL(const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item)
{
    if (item)
        item->setLocalRecording(file, seconds);
}

void SurveyPackViewController::didChangeAnswerTypeToOpenEndWithDataObject(const VLDSurveyDataObjectPtr &item)
{
    if (!item || !dataSource.contains(item))
        return;
    // The question JSON is copied, changed and assigned back, and the item's type field is kept in
    // step, so the factory builds an open-end cell.
    Json typed = item->question;
    typed["questionType"] = kQuestionTypeOpenEnd;
    item->question = typed;
    item->questionType = QLatin1String(kQuestionTypeOpenEnd);
    redrawPageOfItem(item);
}

void SurveyPackViewController::didFinishedMultiGridAnswers(const Json &answers, const VLDSurveyDataObjectPtr &item)
{
    if (!item || !dataSource.contains(item))
        return;
    // A non-object reply is stored as an empty object, which also leaves nothing for the loop
    // below to store.
    item->gridAnswer = answers.is_object() ? answers : Json::object();
    recheckInvalidItems();
    if (!isSingleQuestionMode()) {
        for (auto row = item->gridAnswer.begin(); row != item->gridAnswer.end(); ++row)
            VLDSurveyAnswerStore::setTempSurveyAnswers(row.value(), QString::fromStdString(row.key()), sectionId(), packId);
    }
    m_navigationView->setCurrentDataObject(item);
    redrawPageOfItem(item);
}

void SurveyPackViewController::keepTypingInView()
{
    QPointer<QScrollArea> page = pageAt(visibleCollectionViewCellIndex);
    // The scroll waits one event-loop turn so the page's layout can take the new height first. The
    // QPointer covers a page that a reset deleted in the meantime.
    QTimer::singleShot(0, this, [page] {
        if (page)
            keepCaretInSight(page);
    });
}

void SurveyPackViewController::redrawPageOfItem(const VLDSurveyDataObjectPtr &item)
{
    // The item's index in dataSource gives its page through the same mapping as goToItem; callers
    // ensure the item is present.
    const int page = pageOfItem(int(dataSource.indexOf(item)));
    if (SurveyBaseTableViewCell *old = cellAtPage(page)) {
        // Not deleted at once: the row may be the one calling.
        old->hide();
        // Detaching the cell hides it from cellAtPage, so drawPage below builds the new cell at
        // once.
        old->setParent(nullptr);
        old->deleteLater();
    }
    drawPage(page);
}

void SurveyPackViewController::removeAllLocalRecordings()
{
    for (const VLDSurveyDataObjectPtr &item : std::as_const(dataSource)) {
        // Only recordings whose local file lies inside the SDK's temporary folder are deleted;
        // other paths are left alone.
        const QString path = QUrl(vld::json::string(item->localRecording, "url")).toLocalFile();
        if (isOwnTemporaryFile(path))
            QFile::remove(path);
    }
}

void SurveyPackViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The page and card backgrounds are transparent, so this fill shows behind every page.
    painter.fillRect(rect(), VLDSurveyUIUtilities::baseBackgroundColor());
}

namespace {

void registerWithTheFacade()
{
    // The SDK facade's survey-pack presenter opens packs here, with a delegate that reports each
    // finished pack back to VLDSDK. The returned controller is discarded, so an offer made while
    // another pack is running is dropped.
    VLDSDK::shared().taskPresenters().showSurveyPack = [](const QString &packId, std::function<void()> presented) {
        SurveyPackDelegate delegate;
        delegate.didFinishSurveyPack = [](const QString &finishedPackId, const Json &reply) {
            VLDSDK::shared().didFinishSurveyPack(finishedPackId, reply);
        };
        SurveyPackViewController::presentSurveyPack(packId, std::move(delegate), std::move(presented));
    };
}

} // namespace

// The facade opens full survey packs in this runner as soon as the SDK is loaded.
Q_COREAPP_STARTUP_FUNCTION(registerWithTheFacade)
