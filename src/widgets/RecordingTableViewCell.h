#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QPointer>

class QLabel;
class QToolButton;
class VLDRecordingButtonView;
class VLDRecordingSurveyViewController;

/**
 * A "video" or "voice" question: a round record button that opens the recording screen, with a
 * hint under it. With an answer the button shows the recorded time out of the limit, the hint
 * says the take is recorded, and redo (left) and play (right) buttons flank it.
 */
class RecordingTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void onTapRecordButton();
    void onTapRedo();
    void onTapPlay();
    /** Seconds the stored take lasts: the local recording's, else the answer's first number. */
    int recordedSeconds() const;
    bool hasAnswer() const;

    VLDRecordingButtonView *recordButton = nullptr;
    QToolButton *redoButton = nullptr;
    QToolButton *playButton = nullptr;
    QLabel *hintLabel = nullptr;
    /** The recording screen while it is up. */
    QPointer<VLDRecordingSurveyViewController> recordingScreen;

private:
    void buildControls();
    void showAnswerState();
    void presentRecordingScreen();
    bool isVideo() const;
};
