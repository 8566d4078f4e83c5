#pragma once

#include <QDir>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class ShopWindow;

/**
 * A scripted walk through the shop, by real clicks, for machines without a display: the full
 * survey pack offered at launch, every screen, trips to the background and back, the survey
 * targeted at the catalogue, an event and an attribute. A screenshot of what a
 * person would see is saved at each step; at the end the application quits.
 */
class Tour : public QObject
{
    Q_OBJECT
public:
    Tour(ShopWindow &window, const QDir &screenshots);
    void start();

private:
    struct Step
    {
        QString name;
        std::function<void()> action;
        /** For a step that takes a while: the tour goes on once this holds. */
        std::function<bool()> done = {};
    };
    void runStep(int index);
    void finishStep(int index);
    /** Walks the full survey pack the backend offers at launch, as a shopper who shops monthly would. */
    void answerSurveyPack();
    bool surveyPackDone() const;
    void capture(const QString &name);
    /** A press and release at the widget's centre, or at `at` inside it. */
    void click(QWidget *widget);
    void click(QWidget *widget, const QPoint &at);
    void clickButton(QWidget *within, const QString &text);
    /** A part of the survey sheet while one is open, or nullptr. */
    template<typename Part>
    Part *surveyPart() const;
    void background(bool inBackground);

    ShopWindow &m_window;
    QDir m_screenshots;
    QList<Step> m_steps;
    bool m_surveyPackSeen = false;
    bool m_surveyPackGone = false;
    bool m_surveyQuestionAnswered = false;
    bool m_surveyAnswerToCapture = false;
};
