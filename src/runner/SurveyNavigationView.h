#pragma once

#include "survey/VLDSurveyDataObject.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QToolButton;
class VLDActivityIndicator;

/** Who hears the taps of the bar (the survey pack runner); an empty function is not called. */
struct SurveyNavigationViewDelegate
{
    std::function<void()> didPressBackButton;
    std::function<void()> didPressNextButton;
    std::function<void()> didPressSkipButton;
    std::function<void()> didPressConfirmButton;
};

/** The bar's forward button: "Next" with an arrow, or "Complete" with a check mark; can spin while a call runs. */
class SurveyNextButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SurveyNextButton(QWidget *parent = nullptr);

    /** Swaps the title for a spinner and ignores taps until hideLoadingIndicator(). */
    void showLoadingIndicator();
    void hideLoadingIndicator();
    bool isLoading() const;
    /** The title the button stands for, also while the spinner hides it. */
    QString title() const { return m_title; }
    void setLook(const QString &title, const QString &imageName);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_title;
    VLDActivityIndicator *m_spinner = nullptr;
};

/**
 * The bar at the bottom of the survey pack runner: Back on the left, Next (or Complete) on the
 * right and Skip in the middle. Which buttons show follows from the item on screen and its
 * answer (setCurrentDataObject); Back and Next slide in from and out past the screen edges.
 */
class SurveyNavigationView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr int kBackSlideMsecs = 300;
    static constexpr int kNextSlideMsecs = 400;
    /** How far past the bar's edge a hidden button rests. */
    static constexpr int kHiddenOffset = 200;

    explicit SurveyNavigationView(QWidget *parent = nullptr);
    ~SurveyNavigationView() override;

    void setDatasource(const VLDSurveyDataObjects &items);
    void setSingleDatasource(const VLDSurveyDataObjects &items);
    /** The item on screen (null for the opening page); recomputes the buttons. */
    void setCurrentDataObject(const VLDSurveyDataObjectPtr &item);
    void showBackButton(bool show);
    void showNextButton(bool show);
    /** Complete (system blue, check mark) or back to Next (green, arrow). */
    void changeToConfirmButton(bool confirm);
    void showSkipButton(bool show);
    /** Slides Back and Next away and hides Skip. */
    void hideNavigationView();

    SurveyNextButton *nextButton() const { return m_next; }
    QToolButton *backButton() const { return m_back; }
    QPushButton *skipButton() const { return m_skip; }
    bool isBackShown() const { return m_backShown; }
    bool isNextShown() const { return m_nextShown; }
    bool isSkipShown() const { return m_skipShown; }
    bool isConfirmButton() const { return m_confirm; }
    bool isSingleQuestion() const { return m_single; }

    SurveyNavigationViewDelegate delegate;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onNextTapped();
    void onBackTapped();
    void onSkipTapped();
    QPoint backPosition(bool shown) const;
    QPoint nextPosition(bool shown) const;
    void placeSkip();
    void slide(QWidget *button, QPointer<QPropertyAnimation> &running, const QPoint &to, int msecs, bool shown,
               std::function<void()> completion = {});
    bool isLastItem(const VLDSurveyDataObjectPtr &item) const;

    QToolButton *m_back = nullptr;
    SurveyNextButton *m_next = nullptr;
    QPushButton *m_skip = nullptr;
    QPointer<QPropertyAnimation> m_backSlide;
    QPointer<QPropertyAnimation> m_nextSlide;
    VLDSurveyDataObjects m_items;
    bool m_single = false;
    bool m_backShown = false;
    bool m_nextShown = false;
    bool m_skipShown = false;
    bool m_confirm = false;
};
