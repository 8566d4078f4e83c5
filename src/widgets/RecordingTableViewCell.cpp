/*
 * Drives a recording question row. setCell builds the record, redo and play controls once, then
 * showAnswerState shows them according to whether the item holds a non-empty answer array. Tapping
 * record with no answer opens the recording screen. With an answer, the tap goes through the same
 * re-record confirmation as redo, which asks the delegate to cancel the item's answers and then
 * reopens the screen. Play hands the local take's URL, its kind and its known length to the shared
 * preview manager. The screen is kept in recordingScreen while it is up, and its closed signal
 * refreshes the row.
 */
#include "RecordingTableViewCell.h"

#include "RecordingPreviewManager.h"
#include "VLDRecordingButtonView.h"
#include "VLDRecordingSurveyViewController.h"
#include "survey/VLDSurveyTypes.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
constexpr int kRecordButtonSize = 75;
constexpr int kSideButtonGap = 30;
constexpr int kHeaderToButton = 40;
constexpr int kButtonToHint = 20;
constexpr int kHintPixels = 15;

} // namespace

bool RecordingTableViewCell::isVideo() const
{
    // Any question type other than the video one counts as voice, and a row without data is not
    // video.
    return data && data->questionType == QLatin1String(kQuestionTypeVideo);
}

bool RecordingTableViewCell::hasAnswer() const
{
    // Only a non-empty JSON array counts as an answer; null, an object or [] does not.
    return data && data->answer.is_array() && !data->answer.empty();
}

int RecordingTableViewCell::recordedSeconds() const
{
    if (!data)
        return 0;
    // The local recording's duration wins over the answer. Otherwise the answer's first numeric
    // element is used, cast down, e.g. ["x", 12.7] gives 12.
    if (vld::json::has(data->localRecording, "duration"))
        return int(vld::json::integer(data->localRecording, "duration"));
    if (!hasAnswer())
        return 0;
    for (const Json &element : data->answer) {
        if (element.is_number())
            return int(element.get<double>());
    }
    // An answer holding no number gives 0.
    return 0;
}

void RecordingTableViewCell::setCell()
{
    // The header is set before the data check, so it runs for a row without data too.
    setQuestionHeader();
    if (!data)
        return;
    // Controls are built only on the first setCell, with recordButton serving as the built flag;
    // later calls only refresh the state.
    if (!recordButton)
        buildControls();
    currentAnswers = hasAnswer() ? data->answer : Json::array();
    showAnswerState();
}

void RecordingTableViewCell::buildControls()
{
    // Built top to bottom: a fixed gap under the header, a row of redo, record and play, a second
    // gap, then the wrapped hint.
    VLDStackView *area = controlsArea(0);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(kHeaderToButton);
    area->addArrangedSubview(spacer);

    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSideButtonGap);
    redoButton = recordingSideButton(QStringLiteral("undo_white_icon"), vld::ui::text("text_redo"));
    playButton = recordingSideButton(QStringLiteral("play.fill"), QStringLiteral("Play"));
    recordButton = new VLDRecordingButtonView(kRecordButtonSize);
    recordButton->setAccessibleName(vld::ui::text(isVideo() ? "text_tap_to_answer" : "text_tap_to_audio_record"));
    // Stretches on both sides keep the three buttons centred, with kSideButtonGap between them.
    row->addStretch();
    row->addWidget(redoButton);
    row->addWidget(recordButton);
    row->addWidget(playButton);
    row->addStretch();
    connect(recordButton, &QAbstractButton::clicked, this, &RecordingTableViewCell::onTapRecordButton);
    connect(redoButton, &QToolButton::clicked, this, &RecordingTableViewCell::onTapRedo);
    connect(playButton, &QToolButton::clicked, this, &RecordingTableViewCell::onTapPlay);
    area->addArrangedSubview(buttons);

    auto *gap = new QWidget;
    gap->setFixedHeight(kButtonToHint);
    area->addArrangedSubview(gap);
    hintLabel = new QLabel;
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    QFont font = hintLabel->font();
    font.setPixelSize(vld::ui::textPixels(kHintPixels));
    hintLabel->setFont(font);
    hintLabel->setStyleSheet(QStringLiteral("color: %1;").arg(VLDSurveyColor::base2GrayColor().name()));
    area->addArrangedSubview(hintLabel);
}

void RecordingTableViewCell::showAnswerState()
{
    const bool answered = hasAnswer();
    // Redo shows with any answer, while play also needs a local URL. The hint and the record
    // button switch between the recorded and the not-recorded look.
    redoButton->setVisible(answered);
    // Play needs the take on this device; an answer restored from elsewhere has none.
    playButton->setVisible(answered && !vld::json::string(data->localRecording, "url").isEmpty());
    if (answered) {
        hintLabel->setText(vld::ui::text(isVideo() ? "text_video_recorded" : "text_audio_recorded"));
        // The button shows the take's seconds against the rule's limit, e.g. 12 of 60.
        recordButton->setRecordedTime(recordedSeconds(), int(data->recordingRule.recordingSeconds()));
    } else {
        hintLabel->setText(vld::ui::text(isVideo() ? "text_tap_to_answer" : "text_tap_to_audio_record"));
        recordButton->resetToRecordingDefaultButtonWithType(isVideo() ? VLDRecordingButtonView::Type::Video
                                                                      : VLDRecordingButtonView::Type::Voice);
    }
}

void RecordingTableViewCell::onTapRecordButton()
{
    // With no answer a tap records at once; otherwise it asks first, so a take is not replaced
    // without the confirmation.
    if (!hasAnswer()) {
        presentRecordingScreen();
        return;
    }
    onTapRedo();
}

void RecordingTableViewCell::onTapRedo()
{
    auto *alert = new VLDAlertController(vld::ui::text("msg_are_you_sure_re_record"));
    alert->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    // The alert's action can run after the row is destroyed, so the lambda holds a guarded pointer
    // and does nothing once the row or its data is gone.
    QPointer<RecordingTableViewCell> self(this);
    alert->addAction(vld::ui::text("text_redo"), VLDAlertController::ActionStyle::Default, [self](const QStringList &) {
        if (!self || !self->data)
            return;
        // The delegate is held weakly; if it is gone or has no cancel callback, only
        // currentAnswers is cleared.
        if (const auto host = self->delegate.lock(); host && host->cancelAnswersForObject)
            host->cancelAnswersForObject(self->data);
        self->currentAnswers = Json::array();
        // showAnswerState reads data->answer, not currentAnswers, so the look changes only if the
        // cancel callback emptied the item's answer.
        self->showAnswerState();
        self->presentRecordingScreen();
    });
    alert->present();
}

void RecordingTableViewCell::onTapPlay()
{
    const QUrl url(vld::json::string(data->localRecording, "url"));
    // recordedSeconds is passed as the length the popup shows until the player reads its own.
    RecordingPreviewManager::shared().preview(url, isVideo(), recordedSeconds());
}

void RecordingTableViewCell::presentRecordingScreen()
{
    QWidget *window = vld::ui::overlayWindow();
    // Nothing opens without an overlay window or data, or while a screen is up; recordingScreen is
    // a QPointer, so it reads null again once the screen is destroyed.
    if (!window || recordingScreen || !data)
        return;
    if (const auto host = delegate.lock(); host && host->setCurrentVisibleCollectionViewCellIndex)
        host->setCurrentVisibleCollectionViewCellIndex();
    recordingScreen = new VLDRecordingSurveyViewController(data, delegate);
    // The controller usually rebuilds the row; the row follows the item in case it does not.
    QPointer<RecordingTableViewCell> self(this);
    // On close the row refreshes from the item's answer, guarded in case the row was destroyed
    // while the screen was up.
    connect(recordingScreen, &VLDRecordingSurveyViewController::closed, this, [self] {
        if (self && self->data)
            self->showAnswerState();
    });
    recordingScreen->present(window);
}
