#pragma once

#include "runner/SurveyPackFlow.h"
#include "ui/VLDStyle.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class SurveyBaseTableViewCell;
class SurveyNavigationView;
class VLDSurveyNavigationController;

/**
 * Runs a full survey pack one section at a time. Each section is fetched, shown as an opening
 * page (title, description, media) and one page per item, moved through with the bar at the
 * bottom; the section is checked, its answers are sent, and the pack goes on with the section
 * the branching names or ends, reporting to its delegate. Answers are kept in the in-progress
 * store as they are given, so closing the screen loses nothing.
 *
 * Set `packId`, `packType` and `delegate` (or `singleQuestion`), put the runner in a
 * VLDSurveyNavigationController and present that; the runner starts when it is first shown.
 */
class SurveyPackViewController : public QWidget, public SurveyPackFlow
{
    Q_OBJECT
public:
    /** How long a new section's opening page waits before its bar comes in. */
    static constexpr int kOpeningBarDelayMsecs = 1000;
    static constexpr int kPageSlideMsecs = 300;
    /** The widest a card grows on a wide window. */
    static constexpr int kMaxCardWidth = vld::ui::style::kReadableWidth;

    explicit SurveyPackViewController(QWidget *parent = nullptr);
    ~SurveyPackViewController() override;

    /**
     * Wraps a runner for `packId` in a navigation controller and presents it over the key window;
     * nothing (nullptr) when there is no window or a pack is being answered already. `continued`
     * resumes the section the respondent stopped in, with the answers kept from then.
     */
    static VLDSurveyNavigationController *presentSurveyPack(const QString &packId, SurveyPackDelegate delegate,
                                                            std::function<void()> presented = {}, bool continued = false);
    /**
     * How the SDK opens a pack for the facade: a pack with a run left unfinished is first offered
     * to be continued where the respondent stopped, or started over (which forgets that run).
     */
    static void openSurveyPack(const QString &packId, SurveyPackDelegate delegate, std::function<void()> presented = {});

    /** The page on screen: 0 is the opening page, item i is page i + 1 (page i in single-question mode). */
    int visibleCollectionViewCellIndex = 0;

    /** Clears the temporary files, asks for the first section (or shows the single question) and puts up the close button. */
    void viewDidLoad();
    /** Shows the section of a section reply, from its opening page. */
    void buildDataSource(const Json &sectionReply) override;

    // The bar's taps.
    void didPressBackButton();
    void didPressNextButton();
    void didPressSkipButton();
    void didPressConfirmButton();
    /** The title tapped: back to the opening page. */
    void scrollToOpeningPage();

    int pageCount() const;
    /** The row on page `page`, or nullptr while that page has not been drawn. */
    SurveyBaseTableViewCell *cellAtPage(int page) const;
    /** The scrolling list of page `page`, or nullptr. */
    QScrollArea *pageAt(int page) const;
    SurveyNavigationView *navigationView() const { return m_navigationView; }

protected:
    void showInvalidItems() override;
    void showBusy(bool busy) override;
    void leaveSection() override;
    void answerChanged(const VLDSurveyDataObjectPtr &item) override;
    void reloadRowOfItem(const VLDSurveyDataObjectPtr &item) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Pager;

    void redrawPager();
    void drawPage(int page);
    /** Scrolls the page on screen so that the line being typed stays in sight while an answer grows. */
    void keepTypingInView();
    SurveyBaseTableViewCell *makeCell(int page) const;
    VLDSurveyDataObjectPtr itemAtPage(int page) const;
    int pageOfItem(int index) const;
    void moveToPage(int page, bool animated = true);
    void goToItem(int index);
    void updateProgressTitle();
    void setProgressTitle(const QString &title);
    void markInvalidCells();
    void recheckInvalidItems();
    /** Next on a required question without an acceptable answer: the page stays and its question says why. */
    bool holdOnRefusedAnswer(const VLDSurveyDataObjectPtr &item);

    Pager *m_pager = nullptr;
    SurveyNavigationView *m_navigationView = nullptr;
    bool m_loaded = false;
    /** Bumped with each section, so that a late timer of an earlier section does nothing. */
    int m_sectionGeneration = 0;
};
