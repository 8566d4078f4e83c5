#pragma once

#include "VLDExport.h"
#include "runner/SurveyPackFlow.h"
#include "ui/VLDStyle.h"
#include "widgets/SurveyBaseTableViewCell.h"

#include <QPointer>
#include <QWidget>

class BottomConfirmView;
class QScrollArea;
class QVBoxLayout;
class SurveyNavigationView;

/**
 * Runs a full survey pack as one scrolling list per section: the section's header first and
 * every item below it, answered in any order. Once the section may be sent, a confirm bar slides
 * up from the bottom; confirming checks the section and either scrolls to the first question that
 * still needs an answer, or sends the section and shows the next one in the same list, or
 * finishes the pack and tells the delegate. Answers are kept in the in-progress store as they are
 * given, so closing the screen loses nothing.
 *
 * Nothing in the SDK opens this screen: a host creates it, sets `packId`, `packType` and
 * `delegate` (or `singleQuestion`), puts it in a VLDSurveyNavigationController and presents that.
 * The screen starts when it is first shown.
 */
class VLD_EXPORT ScrollSurveyTableViewController : public QWidget, public SurveyPackFlow
{
    Q_OBJECT
public:
    /** How much the list's bottom inset grows while the on-screen keyboard is up. */
    static constexpr int kKeyboardInset = 20;
    /** Room kept between the last row and the confirm bar. */
    static constexpr int kConfirmBarGap = 10;
    /** The widest a row grows on a wide window. */
    static constexpr int kMaxRowWidth = vld::ui::style::kReadableWidth;
    /** How long scrolling to a row takes. */
    static constexpr int kScrollMsecs = 300;

    /** An empty screen; set the pack and the delegate, then present it. */
    explicit ScrollSurveyTableViewController(QWidget *parent = nullptr);
    ~ScrollSurveyTableViewController() override;

    /**
     * A bar of the paged runner the opener may hand in; the screen only keeps it informed (the
     * item last answered, its spinner while a section is sent) and hides it with each new section.
     */
    QPointer<SurveyNavigationView> surveyNavigationView;

    /** Clears the temporary files, asks for the first section (or shows the single question) and puts up the close button. */
    void viewDidLoad();
    /** Shows the section of a section reply in the list, from the top. */
    void buildDataSource(const Json &sectionReply) override;
    /** Re-checks one item after its answer changed: its valid mark, and its colours once a confirmation failed. */
    void checkInvalidIfNeeded(const VLDSurveyDataObjectPtr &item);
    /** Brings in the confirm bar when the section may be confirmed and none is shown. */
    void showBottomConfirmButtonIfNeeded();
    /** The confirm bar's button. */
    void didPressConfirmButton();
    /** The grid screen was closed without finishing. */
    void didCancelMultiGridAnswers();
    /** The on-screen keyboard comes up: the list makes room for it. */
    void keyboardWillShow();
    /** The on-screen keyboard goes: the list gives its room back. */
    void keyboardWillHide();

    /** The scrolling list of rows. */
    QScrollArea *tableView() const { return m_list; }
    /** The row of `item`, or nullptr. */
    SurveyBaseTableViewCell *cellForItem(const VLDSurveyDataObjectPtr &item) const;
    /** The section header row, or nullptr (single-question mode has none). */
    SurveyBaseTableViewCell *headerCell() const { return m_header; }
    /** The confirm bar while it is shown. */
    BottomConfirmView *bottomConfirmView() const;
    /** Extra room below the last row: for the confirm bar and the keyboard. */
    int bottomContentInset() const { return m_bottomInset; }

    /// @cond internal
protected:
    /**
     * Also an optional question whose answer the checks refuse: this list has no Skip, so the
     * respondent corrects or clears it rather than losing it without a word.
     */
    VLDSurveyDataObjects itemsToCorrect() const override;
    void showInvalidItems() override;
    void showBusy(bool busy) override;
    void leaveSection() override;
    void answerChanged(const VLDSurveyDataObjectPtr &item) override;
    void reloadRowOfItem(const VLDSurveyDataObjectPtr &item) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    /// @endcond

private:
    class RowColumn;

    void reloadData();
    void addBottomConfirmView();
    void removeBottomConfirmView();
    void setBottomInset(int inset);
    bool mayConfirm() const;
    /** Scrolls, animated, so that `row` stands in the middle of the list. */
    void scrollToMiddle(QWidget *row);
    void colourRows();
    /** Scrolls the list so that the line being typed stays in sight while an answer grows. */
    void keepTypingInView();
    /** Lets go of the keyboard when the respondent drags the list. */
    void dismissKeyboard();

    QScrollArea *m_list = nullptr;
    RowColumn *m_column = nullptr;
    QPointer<SurveyBaseTableViewCell> m_header;
    QList<QPointer<SurveyBaseTableViewCell>> m_rows;
    QPointer<BottomConfirmView> m_bottomConfirmView;
    int m_bottomInset = 0;
    bool m_keyboardUp = false;
    bool m_loaded = false;
    /** Bumped with each section, so that a late redraw of an earlier section does nothing. */
    int m_sectionGeneration = 0;
};
