#pragma once

/** Question types as the "questionType" member carries them; type tests are exact and case-sensitive. */
inline constexpr char kQuestionTypeOpenEnd[] = "openEnd";
inline constexpr char kQuestionTypeMultipleChoice[] = "multipleChoice";
/** Spelled with a lower-case "t", although its rule object is "ABTestingRule". */
inline constexpr char kQuestionTypeABtesting[] = "ABtesting";
inline constexpr char kQuestionTypeRange[] = "range";
inline constexpr char kQuestionTypeLikert[] = "likert";
inline constexpr char kQuestionTypeSmiley[] = "smiley";
inline constexpr char kQuestionTypeStar[] = "star";
inline constexpr char kQuestionTypeReviewStar[] = "reviewStar";
inline constexpr char kQuestionTypeRankOrder[] = "rankOrder";
inline constexpr char kQuestionTypeImageRankOrder[] = "imageRankOrder";
inline constexpr char kQuestionTypeGrid[] = "grid";
inline constexpr char kQuestionTypeFillBlank[] = "fillBlank";
inline constexpr char kQuestionTypeImageUpload[] = "imageUpload";
inline constexpr char kQuestionTypeVoice[] = "voice";
inline constexpr char kQuestionTypeVideo[] = "video";
inline constexpr char kQuestionTypeAge[] = "age";
inline constexpr char kQuestionTypeLocation[] = "location";
inline constexpr char kQuestionTypeInformation[] = "info";
inline constexpr char kQuestionTypeInfo[] = "info";
inline constexpr char kQuestionTypeWheel[] = "wheel";
inline constexpr char kQuestionTypeDate[] = "date";
inline constexpr char kQuestionTypeTopic[] = "topic";

/** Pack types of a survey-pack entry's "packType". */
inline constexpr char kSurveyPackTypeAll[] = "all";
inline constexpr char kSurveyPackTypeSurvey[] = "survey";
inline constexpr char kSurveyPackTypeInApp[] = "inapp";
inline constexpr char kSurveyPackTypeScreener[] = "screener";
inline constexpr char kSurveyPackTypeInterview[] = "interview";
inline constexpr char kSurveyPackTypeProfile[] = "profile";

/** Keys of a rule's "selectionRule"; a missing key reads as 0, which means no limit. */
inline constexpr char kMultipleSelectionRuleAtLeast[] = "at least";
inline constexpr char kMultipleSelectionRuleUpTo[] = "up to";

/** A section's "nextSectionId" (or a branching outcome) that ends the pack. */
inline constexpr char kSurveySectionFinish[] = "FINISH";

/** Kinds of `VLDSurveyDataObject::type`. */
inline constexpr char kSurveyItemQuestion[] = "question";
inline constexpr char kSurveyItemGrid[] = "grid";
inline constexpr char kSurveyItemAsset[] = "asset";
