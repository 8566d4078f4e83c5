#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTimer;
class QVariantAnimation;

/**
 * The bubble shown while the screen is recorded: a pill at the top trailing corner of the key
 * window with a pulsing red dot and "recording" text ("long"), shrinking to the dot alone after a
 * few seconds ("short"), or saying that recording is paused while a sensitive screen shows
 * ("paused"). A tap anywhere on it runs its target.
 */
class VLDScreenRecordingStatusView : public QWidget
{
    Q_OBJECT
public:
    /** The height of a bubble whose text takes one line. */
    static constexpr int kHeight = 32;
    static constexpr int kCornerRadius = 16;
    /** Distance from the window's trailing edge and its top. */
    static constexpr int kTrailingMargin = 16;
    static constexpr int kTopMargin = 8 + 36;
    static constexpr int kAnimationMsecs = 400;
    /** The long form stays this long before it shrinks to the dot. */
    static constexpr double kLongFormSeconds = 5.0;
    static constexpr int kShrinkTickMsecs = 500;

    /** Places itself on `window`, above the window's content, in the long form. */
    explicit VLDScreenRecordingStatusView(QWidget *window);

    /** What a tap runs. */
    void setTarget(std::function<void()> action);
    /** Dot and text; shrinks to the short form after kLongFormSeconds. */
    void setLongButtonView();
    /** The dot alone. */
    void setShortButtonView();
    /** The paused form while `paused`; back to the long form when a pause ends. */
    void showSensitivePausedView(bool paused);
    /** One tick of the shrink timer. */
    void onShrinkTimer();

    /** "long", "short" or "paused": the form the bubble has settled in. */
    QString status() const { return m_status; }
    double shrinkTime() const { return m_shrinkTime; }
    QWidget *recordingIcon() const { return m_recordingIcon; }
    QLabel *recordingLabel() const { return m_recordingLabel; }
    QWidget *pausedView() const { return m_pausedView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Form
    {
        bool dot;
        bool label;
        bool paused;
    };
    /** Shows the parts of `form` and resizes to them within kAnimationMsecs; then `status` := `name`. */
    void animateTo(const Form &form, const QString &name);
    QWidget *makePausedView();
    /** The width the content asks for, within the window less the margins. */
    int fittingWidth();
    /** To `width`, and as tall as the content then needs (kHeight at least). */
    void resizeTo(int width);

    QHBoxLayout *m_contentStackView;
    QWidget *m_recordingIcon;
    QLabel *m_recordingLabel;
    QWidget *m_pausedView;
    QTimer *m_shrink;
    QVariantAnimation *m_resize;
    QString m_status;
    /** The form being animated to, so that repeated requests do not restart the animation. */
    QString m_target;
    double m_shrinkTime = 0;
    std::function<void()> m_action;
};
