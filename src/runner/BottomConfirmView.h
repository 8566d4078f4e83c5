#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QEasingCurve;
class QPropertyAnimation;
class SurveyNextButton;

/**
 * The bar across the bottom of the scroll survey that confirms the section. It lies over the
 * list, translucent (opaque when the user reduces transparency), and slides up from below the
 * screen when shown and back down when removed. Its button can spin while the section is
 * checked and sent.
 */
class BottomConfirmView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kButtonMaxWidth = 508;
    static constexpr int kSlideMsecs = 300;
    static constexpr int kRemoveDelayMsecs = 300;

    /** A bar lying over the bottom of `screen`, out of sight until slideIn(). */
    explicit BottomConfirmView(QWidget *screen);

    /** Slides up into the bottom of the screen. */
    void slideIn();
    /** Waits a moment, slides out of sight and deletes itself. */
    void slideOutAndDelete();
    /** True once the bar has come to rest at the bottom of the screen. */
    bool isInPlace() const;

    void showLoadingIndicator();
    void hideLoadingIndicator();
    SurveyNextButton *nextButton() const { return m_nextButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint shownPosition() const;
    QPoint hiddenPosition() const;
    void slideTo(const QPoint &target, const QEasingCurve &curve, std::function<void()> finished);
    void styleButton();

    SurveyNextButton *m_nextButton = nullptr;
    QPointer<QPropertyAnimation> m_slide;
    bool m_leaving = false;
};
