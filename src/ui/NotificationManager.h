#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

/** A spinning wheel of twelve spokes, for work whose length is not known. */
class VLDActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit VLDActivityIndicator(QWidget *parent = nullptr, int diameter = 37);

    void setColor(const QColor &color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    QColor m_color = Qt::white;
    int m_diameter;
    int m_step = 0;
};

/** The full-window loading spinner shown while a call is in flight. */
class NotificationManager
{
public:
    static constexpr int kSpinnerTag = 12345;

    /** Covers the key window with a translucent backdrop and a spinner, unless one is up already. */
    static void showLoadingSpinner();
    /** Removes the spinner, whichever window it covers. */
    static void hideLoadingSpinner();
};
