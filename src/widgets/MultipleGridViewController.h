#pragma once

#include "SurveyAnswerDelegate.h"
#include "survey/VLDSurveyDataObject.h"

#include <QWidget>

#include <memory>

class MultiGridRowTableViewCell;
class QAbstractButton;
class QPushButton;
class QScrollArea;

/**
 * The grid screen: covers the key window and shows every row question of a grid item against
 * the shared column labels. Done appears once every row has a choice; it hands the choices to
 * the delegate (`didFinishedMultiGridAnswers`), while Close (or Escape) drops them
 * (`didCancelMultiGridAnswers`).
 *
 * The window's shape stands for the device's: on a phone-sized window held upright a grid of
 * kMinimumLabelsForLandscape or more labels is too wide, so a guide asks to turn it sideways
 * until the window is wider than high. Done on a sideways phone reports at once and asks to turn
 * it back; the screen closes when it is upright again. Elsewhere Done closes the screen at once.
 */
class MultipleGridViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumLabelsForLandscape = 4;
    static constexpr int kGuideFadeMsecs = 200;

    MultipleGridViewController(VLDSurveyDataObjectPtr data, std::weak_ptr<SurveyAnswerDelegate> delegate);

    /** Shows the screen over `window`; false (and nothing shown) without a window. */
    bool present(QWidget *window);
    void onDoneButton();
    void onCloseButton();
    /** A row's labels changed. */
    void didSelectMultiGridAnswers(const Json &labels, const QString &questionId);

    /** True while the guide asking to turn the window sideways stands in for the grid. */
    bool isShowingRotateGuide() const;
    /** True after Done on a sideways phone, while the guide asks to turn it upright again. */
    bool isShowingRotateBackGuide() const;

    VLDSurveyDataObjectPtr data;
    std::weak_ptr<SurveyAnswerDelegate> delegate;
    /** Row question id → chosen labels; rows without a choice have no entry. */
    Json selectedAnswers = Json::object();
    QScrollArea *tableView;
    QPushButton *doneButton;
    QAbstractButton *closeButton;
    bool completed = false;
    QWidget *rotateGuide;
    QWidget *rotateBackGuide;
    QList<MultiGridRowTableViewCell *> rows;

signals:
    /** Done's answers went to the delegate. */
    void didFinish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeTable();
    void updateOrientation();
    void updateDoneButton();
    void reportFinished();
    void dismiss();

    QStringList m_labels;
    bool m_dismissed = false;
};
