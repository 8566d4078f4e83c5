#pragma once

#include "sdk/VLDJson.h"

#include <QObject>

#include <optional>

class VLDSurveyPromptViewController;

/**
 * Asks for a store review the way the backend configured for this product: the platform's own
 * review request ("native"), two built-in questions first ("default": a star rating and, for a
 * low rating, a feedback text), or a survey pack chosen by the backend ("advanced"). Ratings and
 * answers go to the backend; a satisfied user is passed on to the platform's review request, a
 * dissatisfied one is thanked. Holds no state between calls.
 */
class VLDStoreReviewManager : public QObject
{
    Q_OBJECT
public:
    /** Lowest rating of the built-in review that counts as satisfied. */
    static constexpr int kSatisfiedRating = 4;

    static VLDStoreReviewManager &shared();

    void showReviewPrompt();
    void showDefaultStoreSurvey();
    /** The built-in questions: a five-star "reviewStar" rating and an "openEnd" feedback text. */
    static Json baseQuestions();

    void didFinishDefaultStoreReview(const std::optional<QString> &feedback, int rating);
    void didFinishAdvanceStoreReview(const Json &answers, int rating, bool showStoreReview);
    /** Sends "createStoreReview" with the base payload and `params`; the reply is not needed. */
    void updateUserReviewWithParams(const Json &params);
    void showNativeReviewPrompt();

private:
    VLDStoreReviewManager() = default;
    void showAdvancedReview(const QString &surveyPackId);
    void showAdvancedSections(const Json &pack);
    bool present(VLDSurveyPromptViewController *prompt);
    void thankForFeedback();
};
