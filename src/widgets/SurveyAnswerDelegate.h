#pragma once

#include "survey/VLDSurveyDataObject.h"
#include "sdk/VLDJson.h"

#include <QUrl>
#include <QVariantList>

#include <functional>

/**
 * How a question row reports to the controller that hosts it (the paged runner or the scroll
 * mode). Every operation is optional: an empty function means the controller does not take it.
 * Rows hold the delegate weakly; the controller owns it.
 */
struct SurveyAnswerDelegate
{
    /** The whole new answer of `item`, after every change. */
    std::function<void(const Json &answer, const VLDSurveyDataObjectPtr &item)> didAnswer;
    /** The pictures picked for upload, kept for display. */
    std::function<void(const QVariantList &images, const VLDSurveyDataObjectPtr &item)> imageUploadAnswersWithImages;
    /** A recorded answer, with its length in whole seconds. */
    std::function<void(const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &item)> recordingCreatedAtURL;
    /** Forget the item's answer, grid answer, pictures and recording. */
    std::function<void(const VLDSurveyDataObjectPtr &item)> cancelAnswersForObject;
    /** Re-measure the rows (something in a row changed its height). */
    std::function<void()> refreshTableView;
    /** Remember the visible page before a row presents a full-screen screen. */
    std::function<void()> setCurrentVisibleCollectionViewCellIndex;
    /** Replace the item (now typed instead of recorded) and rebuild its row. */
    std::function<void(const VLDSurveyDataObjectPtr &item)> reloadDataSourceWithOpenEndType;
    /** Re-measure row heights without rebuilding, while a text grows. */
    std::function<void()> didUpdateOpenEndInputView;
    /**
     * The grid screen is done: each row question's id with its chosen column labels. Store it as
     * the grid item's `gridAnswer` and rebuild the grid's row.
     */
    std::function<void(const Json &answers, const VLDSurveyDataObjectPtr &item)> didFinishedMultiGridAnswers;
    /** The grid screen was closed without finishing; nothing chosen on it counts. */
    std::function<void()> didCancelMultiGridAnswers;
};
