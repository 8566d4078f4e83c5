#pragma once

#include "VLDExport.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

/**
 * The container a survey screen is shown in: a title bar (a button on the left, the title in
 * the middle) above the screen. It is presented over the whole key window, covering the host's
 * screens the way a full-screen page covers an application, follows the window's size, and
 * slides up when presented and down when dismissed.
 */
class VLD_EXPORT VLDSurveyNavigationController : public QWidget
{
    Q_OBJECT
public:
    /** The title bar's height. */
    static constexpr int kBarHeight = 52;
    /** How long sliding up or down takes. */
    static constexpr int kPresentMsecs = 300;

    /** Holds `rootViewController`, which it owns from now on. */
    explicit VLDSurveyNavigationController(QWidget *rootViewController);
    ~VLDSurveyNavigationController() override;

    /** The navigation controller that holds `view` (or one of its parents), or nullptr. */
    static VLDSurveyNavigationController *of(const QWidget *view);

    /** The screen it holds. */
    QWidget *rootViewController() const { return m_root; }
    /** Shows `title` in the middle of the bar. */
    void setTitle(const QString &title);
    /** The title the bar shows. */
    QString title() const;
    /** The bar's title label. */
    QLabel *titleLabel() const { return m_title; }
    /** Puts `button` at the left of the bar (the bar owns it); the previous one is deleted. */
    void setLeftBarButtonItem(QAbstractButton *button);

    /**
     * Covers `window` (the key window when none), sliding up when `animated`; `presented` runs
     * once it is up. False when there is no window to cover.
     */
    bool present(QWidget *window = nullptr, bool animated = true, std::function<void()> presented = {});
    /** Slides away (when `animated`) and deletes itself; `completion` runs once it is gone. Once only. */
    void dismiss(bool animated, std::function<void()> completion = {});
    /** Whether dismiss() has been called. */
    bool isDismissing() const { return m_dismissing; }

Q_SIGNALS:
    /** The title was clicked or tapped. */
    void titleTapped();

    /// @cond internal
protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    /// @endcond

private:
    void slide(int fromY, int toY, std::function<void()> finished);

    QWidget *m_root = nullptr;
    QWidget *m_bar = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
    QLabel *m_title = nullptr;
    QPointer<QAbstractButton> m_leftButton;
    bool m_dismissing = false;
};
