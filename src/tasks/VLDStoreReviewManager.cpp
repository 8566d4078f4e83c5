/*
 * Picks and runs a store-review flow from stored settings and reports its result. A stored survey
 * pack id comes first: the pack is fetched, then its sections, and an empty reply or an error
 * falls back to the two built-in questions. Without a pack id, the stored type chooses the
 * built-in survey or the platform's review request. The prompt sheet calls back into
 * didFinishDefaultStoreReview or didFinishAdvanceStoreReview. These post "createStoreReview", then
 * either request the platform review or show a thank-you toast.
 */
#include "VLDStoreReviewManager.h"

#include "VLDSurveyPromptViewController.h"

#include "network/VLDNetworkManager.h"
#include "platform/VLDPlatform.h"
#include "platform/VLDStoreReview.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"
#include "survey/VLDSurveyTypes.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QGuiApplication>

namespace {

// How long the thank-you toast shows, passed as its duration.
constexpr double kThanksSeconds = 1;

void registerWithTheFacade()
{
    VLDSDK::shared().taskPresenters().showReviewPrompt = [] { VLDStoreReviewManager::shared().showReviewPrompt(); };
}

} // namespace

// The facade's review request reaches this manager as soon as the SDK is loaded.
Q_COREAPP_STARTUP_FUNCTION(registerWithTheFacade)

VLDStoreReviewManager &VLDStoreReviewManager::shared()
{
    static auto *instance = new VLDStoreReviewManager;
    return *instance;
}

void VLDStoreReviewManager::showReviewPrompt()
{
    const QString surveyPackId = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::storeReviewSurveyPackId);
    // A stored pack id takes priority over the stored type.
    if (!surveyPackId.isEmpty()) {
        showAdvancedReview(surveyPackId);
        return;
    }
    const QString type = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::storeReviewType);
    // An empty or unknown type shows nothing.
    if (type == u"default")
        showDefaultStoreSurvey();
    else if (type == u"native")
        showNativeReviewPrompt();
}

void VLDStoreReviewManager::showAdvancedReview(const QString &surveyPackId)
{
    // Without the chosen pack the user is still asked, with the built-in questions.
    auto fallBack = [this](const Json &) { showDefaultStoreSurvey(); };
    VLDNetworkManager::shared().post(QStringLiteral("getSurveyPack"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("packId"), vld::json::from(surveyPackId)),
        [this, fallBack](const Json &reply) {
            const Json &pack = vld::json::member(reply, "response");
            // A reply whose "response" is not a non-empty object counts as no pack.
            if (pack.is_object() && !pack.empty())
                showAdvancedSections(pack);
            else
                fallBack(reply);
        },
        fallBack);
}

void VLDStoreReviewManager::showAdvancedSections(const Json &pack)
{
    VLDNetworkManager::shared().post(QStringLiteral("getInAppSurveySections"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("packId"), vld::json::member(pack, "objectId")),
        [this, pack](const Json &reply) {
            const Json sections = vld::json::array(reply, "sections");
            // A pack with no sections shows no sheet and does not fall back to the built-in
            // questions.
            if (sections.empty())
                return;
            auto *prompt = new VLDSurveyPromptViewController;
            // Set to "advanced", this sheet is not a default review, so it builds its questions
            // from `data` by section.
            prompt->storeReviewType = QStringLiteral("advanced");
            prompt->data = sections;
            prompt->surveyPack = pack;
            prompt->delegate.didFinishAdvanceStoreReview = [this](const Json &answers, int rating, bool ask) {
                didFinishAdvanceStoreReview(answers, rating, ask);
            };
            present(prompt);
        },
        [this](const Json &) { showDefaultStoreSurvey(); });
}

void VLDStoreReviewManager::showDefaultStoreSurvey()
{
    auto *prompt = new VLDSurveyPromptViewController;
    prompt->storeReviewType = QStringLiteral("default");
    prompt->setAsBaseStoreReviewPromptView(baseQuestions());
    prompt->delegate.didFinishDefaultStoreReview = [this](const std::optional<QString> &feedback, int rating) {
        didFinishDefaultStoreReview(feedback, rating);
    };
    present(prompt);
}

bool VLDStoreReviewManager::present(VLDSurveyPromptViewController *prompt)
{
    // A review sheet counts as this session's survey: no other opens on a screen change.
    if (prompt->present(nullptr, [] { VLDSDKUserDefaults::setSurveyShown(); }))
        return true;
    // A sheet that could not be shown is deleted here.
    prompt->deleteLater();
    return false;
}

Json VLDStoreReviewManager::baseQuestions()
{
    const QString appName = QGuiApplication::applicationDisplayName();
    // The first question is a five-point review star rating that names the app; the second is an
    // open text answer.
    return Json::array({
        {{"text", vld::json::key(vld::ui::text("msg_ios_how_like_app").arg(appName))},
         {"questionType", kQuestionTypeReviewStar},
         {"rangeRule", {{"scale", 5}}}},
        {{"text", vld::json::key(vld::ui::text("msg_ios_how_to_make_better"))}, {"questionType", kQuestionTypeOpenEnd}},
    });
}

void VLDStoreReviewManager::didFinishDefaultStoreReview(const std::optional<QString> &feedback, int rating)
{
    Json review = {{"rating", rating}};
    // Feedback is sent only when the participant typed some.
    if (feedback && !feedback->isEmpty())
        review["feedback"] = vld::json::key(*feedback);
    updateUserReviewWithParams(review);
    // For example, rating 4 or 5 goes on to the platform review, 1 to 3 gets the thank-you toast,
    // and 0 gets neither.
    if (rating >= kSatisfiedRating)
        showNativeReviewPrompt();
    else if (rating > 0)
        thankForFeedback();
}

void VLDStoreReviewManager::didFinishAdvanceStoreReview(const Json &answers, int rating, bool showStoreReview)
{
    updateUserReviewWithParams({{"answers", answers}, {"rating", rating}});
    // Whether to request the platform review was decided by the sheet from the pack's store-review
    // rule.
    if (showStoreReview)
        showNativeReviewPrompt();
    else if (rating > 0)
        thankForFeedback();
}

void VLDStoreReviewManager::updateUserReviewWithParams(const Json &params)
{
    // Both callbacks are null, so neither success nor failure is acted on.
    VLDNetworkManager::shared().post(QStringLiteral("createStoreReview"), VLDSDKUtilities::basePayloadWithDictionary(params),
                                     nullptr, nullptr);
}

void VLDStoreReviewManager::showNativeReviewPrompt()
{
    VLDPlatform::storeReview().requestReview();
}

void VLDStoreReviewManager::thankForFeedback()
{
    VLDSurveyUIUtilities::showToastMessage(vld::ui::text("text_thank_you_feedback"), kThanksSeconds);
}
