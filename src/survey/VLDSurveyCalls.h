#pragma once

#include "network/VLDNetworkManager.h"
#include "sdk/VLDJson.h"

#include <QByteArray>
#include <QString>

#include <optional>

/** What "surveySectionCompletion" reports about one finished section; empty texts are left out. */
struct VLDSectionCompletion
{
    QString packId;
    QString packType;
    Json answers = Json::object(); ///< the submitted answers object
    QString sectionId;
    QString campaignId;
    std::optional<qint64> sectionAnswerDuration; ///< whole seconds, when measured
    std::optional<QString> nextSectionId;        ///< the branching outcome, when one was decided
};

/** One picture or video the respondent picked for an image-upload question. */
struct VLDImageUpload
{
    QByteArray media; ///< the encoded bytes (JPEG picture or MP4 video), sent in Base64
    QString questionId;
    int sequence = 1;  ///< position in the question's strip, counting from 1
    Json size;         ///< [width, height] of the picture, or null when unknown
    Json exifData;     ///< null when the picker gave none
    QString mediaType; ///< "image" or "video", empty when the picker gave none
    QString profileName;
};

/**
 * The survey engine's remote calls and their bodies. Survey content and completion go to the
 * SDK's backend with the base payload; the respondent's uploaded images go to the survey server,
 * also with the device's keys.
 */
class VLDSurveyCalls
{
public:
    /** The pack's first section, or the section `sectionId` of it (where an interrupted run resumes). */
    static Json fullSurveySectionsBody(const QString &packId, const QString &sectionId = {});
    static void getFullSurveySections(const QString &packId, VLDCompletion completion, VLDErrorBlock errorBlock,
                                      const QString &sectionId = {});

    static Json sectionCompletionBody(const VLDSectionCompletion &completion);
    static void surveySectionCompletion(const VLDSectionCompletion &section, VLDCompletion completion,
                                        VLDErrorBlock errorBlock);
    /** Seconds spent on a section, when both times are known and the end lies after the start. */
    static std::optional<qint64> sectionAnswerDuration(double startSeconds, double endSeconds);
    /** True when a section reply carries a section to show. */
    static bool replyHasSection(const Json &reply);

    static Json inAppSurveySectionsBody(const QString &packId);
    static void getInAppSurveySections(const QString &packId, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** "answers" is sent only when it holds at least one section. */
    static Json inAppSurveyCompletionBody(const QString &packId, const Json &answers);
    static void inAppSurveyCompletion(const QString &packId, const Json &answers, VLDCompletion completion,
                                      VLDErrorBlock errorBlock);

    // Uploaded pictures and videos; each names the respondent (`VLDSDKUserDefaults::respondentId`), carries
    // the device's keys, and is not sent before there is a respondent.
    static Json userImageUploadsBody(const QString &userId, const Json &objectIds);
    /** False, sending nothing and calling nothing, when no user id is stored. */
    static bool getUserImageUploads(const Json &objectIds, VLDCompletion completion, VLDErrorBlock errorBlock);
    static Json makeUserUploadImageBody(const QString &userId, const VLDImageUpload &upload);
    static bool makeUserUploadImage(const VLDImageUpload &upload, VLDCompletion completion, VLDErrorBlock errorBlock);
    static Json deleteUserUploadImageBody(const QString &objectId, const QString &userId);
    static bool deleteUserUploadImage(const QString &objectId, VLDCompletion completion, VLDErrorBlock errorBlock);

    /** The respondent's id (the host's user id, else the device id), or empty. */
    static QString respondentUserId();
};
