/*
 * Builds the JSON bodies for the survey backend calls and posts them. Each call has a public body
 * builder and a sender that posts the built body under the call's function name, with the caller's
 * completion and error blocks. The section calls fetch a pack's sections and report a finished
 * section, whose body may name the next section, and replyHasSection tells whether a reply carries
 * a section. The image-upload calls go through the survey network manager and need a stored
 * respondent id; without one they send nothing and return false. Optional empty texts are left out
 * of bodies rather than sent as empty strings.
 */
#include "VLDSurveyCalls.h"

#include "VLDSurveyTypes.h"
#include "network/VLDSurveyNetworkManager.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"

#include <cmath>
#include <functional>

namespace {

using vld::json::from;

constexpr char kDeviceName[] = "ios";

// The key is added only for nonempty text, so an empty campaignId or sectionId is absent from the
// body instead of being an empty string.
void putText(Json &body, const char *name, const QString &text)
{
    if (!text.isEmpty())
        body[name] = from(text);
}

/**
 * Sends an image call for the respondent, with the device's keys so that the server can tell
 * whose files they are; without a respondent (no session started yet) nothing is sent.
 */
bool postForRespondent(const QString &function, const std::function<Json(const QString &userId)> &body,
                       VLDCompletion completion, VLDErrorBlock errorBlock)
{
    const QString userId = VLDSurveyCalls::respondentUserId();
    if (userId.isEmpty())
        return false;
    // The body callback runs here, before this function returns, so the references captured by the
    // callers' lambdas are still live. Its result is wrapped in the base payload like the other
    // calls.
    VLDSurveyNetworkManager::shared().post(function, VLDSDKUtilities::basePayloadWithDictionary(body(userId)),
                                           std::move(completion), std::move(errorBlock));
    return true;
}

Json packBody(const QString &packId)
{
    return VLDSDKUtilities::basePayloadWithDictionary(Json{{"packId", from(packId)}});
}

} // namespace

Json VLDSurveyCalls::fullSurveySectionsBody(const QString &packId, const QString &sectionId)
{
    Json body = packBody(packId);
    putText(body, "sectionId", sectionId);
    return body;
}

void VLDSurveyCalls::getFullSurveySections(const QString &packId, VLDCompletion completion, VLDErrorBlock errorBlock,
                                           const QString &sectionId)
{
    VLDNetworkManager::shared().post(QStringLiteral("getFullSurveySections"), fullSurveySectionsBody(packId, sectionId),
                                     std::move(completion), std::move(errorBlock));
}

Json VLDSurveyCalls::sectionCompletionBody(const VLDSectionCompletion &section)
{
    Json fields = Json::object();
    putText(fields, "packId", section.packId);
    putText(fields, "packType", section.packType);
    // Anything but an object is sent as {}. sectionId on the next line is written even when empty,
    // unlike the optional fields added with putText.
    fields["answers"] = section.answers.is_object() ? section.answers : Json::object();
    fields["sectionId"] = from(section.sectionId);
    fields["device"] = kDeviceName;
    putText(fields, "campaignId", section.campaignId);
    // Present only when sectionAnswerDuration was able to compute a positive time.
    if (section.sectionAnswerDuration)
        fields["sectionAnswerDuration"] = *section.sectionAnswerDuration;
    // The backend ends the pack itself when no next section is named.
    if (section.nextSectionId && *section.nextSectionId != QLatin1String(kSurveySectionFinish))
        putText(fields, "nextSectionId", *section.nextSectionId);
    return VLDSDKUtilities::basePayloadWithDictionary(fields);
}

void VLDSurveyCalls::surveySectionCompletion(const VLDSectionCompletion &section, VLDCompletion completion,
                                             VLDErrorBlock errorBlock)
{
    VLDNetworkManager::shared().post(QStringLiteral("surveySectionCompletion"), sectionCompletionBody(section),
                                     std::move(completion), std::move(errorBlock));
}

std::optional<qint64> VLDSurveyCalls::sectionAnswerDuration(double startSeconds, double endSeconds)
{
    const double spent = endSeconds - startSeconds;
    // The negated comparisons also reject NaN. For example, start 100.0 and end 145.7 give 45.7,
    // which is truncated to 45. A start of 0, an end before the start or an infinite span gives no
    // value.
    if (!(startSeconds > 0) || !(spent > 0) || !std::isfinite(spent))
        return std::nullopt;
    return qint64(spent);
}

bool VLDSurveyCalls::replyHasSection(const Json &reply)
{
    const Json &section = vld::json::member(reply, "section");
    // An empty section object counts as no section, as does a missing or non-object one.
    return section.is_object() && !section.empty();
}

Json VLDSurveyCalls::inAppSurveySectionsBody(const QString &packId)
{
    return packBody(packId);
}

void VLDSurveyCalls::getInAppSurveySections(const QString &packId, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    VLDNetworkManager::shared().post(QStringLiteral("getInAppSurveySections"), inAppSurveySectionsBody(packId),
                                     std::move(completion), std::move(errorBlock));
}

Json VLDSurveyCalls::inAppSurveyCompletionBody(const QString &packId, const Json &answers)
{
    Json fields{{"packId", from(packId)}};
    // Answers are sent only when they are a nonempty object; packId is always present.
    if (answers.is_object() && !answers.empty())
        fields["answers"] = answers;
    return VLDSDKUtilities::basePayloadWithDictionary(fields);
}

void VLDSurveyCalls::inAppSurveyCompletion(const QString &packId, const Json &answers, VLDCompletion completion,
                                           VLDErrorBlock errorBlock)
{
    VLDNetworkManager::shared().post(QStringLiteral("inAppSurveyCompletion"), inAppSurveyCompletionBody(packId, answers),
                                     std::move(completion), std::move(errorBlock));
}

QString VLDSurveyCalls::respondentUserId()
{
    // Read from user defaults on every call, so a respondent id stored later is used by the next
    // image call.
    return VLDSDKUserDefaults::respondentId();
}

Json VLDSurveyCalls::userImageUploadsBody(const QString &userId, const Json &objectIds)
{
    // A non-array objectIds is sent as an empty array.
    return Json{{"id", from(userId)}, {"objectIds", objectIds.is_array() ? objectIds : Json::array()}};
}

bool VLDSurveyCalls::getUserImageUploads(const Json &objectIds, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    return postForRespondent(QStringLiteral("getUserImageUploads"),
                             [&](const QString &userId) { return userImageUploadsBody(userId, objectIds); },
                             std::move(completion), std::move(errorBlock));
}

Json VLDSurveyCalls::makeUserUploadImageBody(const QString &userId, const VLDImageUpload &upload)
{
    // The media bytes are sent as Base64 text. sequence is always sent, while size and EXIFData
    // are sent only when they are not null.
    Json body{{"id", from(userId)},
              {"base64", upload.media.toBase64().toStdString()},
              {"questionId", from(upload.questionId)},
              {"sequence", upload.sequence}};
    if (!upload.size.is_null())
        body["size"] = upload.size;
    if (!upload.exifData.is_null())
        body["EXIFData"] = upload.exifData;
    putText(body, "mediaType", upload.mediaType);
    putText(body, "profileName", upload.profileName);
    return body;
}

bool VLDSurveyCalls::makeUserUploadImage(const VLDImageUpload &upload, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    return postForRespondent(QStringLiteral("makeUserUploadImage"),
                             [&](const QString &userId) { return makeUserUploadImageBody(userId, upload); },
                             std::move(completion), std::move(errorBlock));
}

Json VLDSurveyCalls::deleteUserUploadImageBody(const QString &objectId, const QString &userId)
{
    return Json{{"objectId", from(objectId)}, {"id", from(userId)}};
}

bool VLDSurveyCalls::deleteUserUploadImage(const QString &objectId, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    return postForRespondent(QStringLiteral("deleteUserUploadImage"),
                             [&](const QString &userId) { return deleteUserUploadImageBody(objectId, userId); },
                             std::move(completion), std::move(errorBlock));
}
