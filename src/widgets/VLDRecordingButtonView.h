#pragma once

#include "ui/VLDPaintedText.h"

#include <QAbstractButton>

class QToolButton;

/**
 * The round record button: a red disc in a ring. While counting down or recording the ring is
 * an arc showing what is left, and a title ("3", "12s") stands on the disc; with a take it shows
 * the recorded time out of the limit.
 */
class VLDRecordingButtonView : public QAbstractButton, public vld::ui::PaintedTexts
{
    Q_OBJECT
public:
    enum class Type { Video, Voice };

    explicit VLDRecordingButtonView(int diameter = 75, QWidget *parent = nullptr);

    void setTitleOnRecordButton(const QString &title);
    /** The ring's share still drawn, from 1 (full) to 0. */
    void updateTimerStokeEnd(double remaining);
    /** Back to the plain button: full ring, no title. */
    void resetToRecordingDefaultButtonWithType(Type type);
    /** A take of `seconds` out of `total`. */
    void setRecordedTime(int seconds, int total);

    QString title() const { return m_title; }
    double strokeEnd() const { return m_strokeEnd; }
    QSize sizeHint() const override;
    /** The title on the disc, if any. */
    QList<vld::ui::PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /** The red disc inside the ring. */
    QRectF disc() const;

    int m_diameter;
    QString m_title;
    double m_strokeEnd = 1;
    bool m_recorded = false;
};

/** The round grey redo and play buttons beside the record button; they keep their room when hidden. */
QToolButton *recordingSideButton(const QString &icon, const QString &name);
