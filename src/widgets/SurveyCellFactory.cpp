/*
 * Maps a survey item to a new row widget of the matching class. Grid items are checked first, any
 * other item that is not a question becomes a section asset row, and only question items are
 * matched on questionType, each against a named constant. The returned widget has no parent, so
 * the caller owns it, and it still needs its fields set and setCell() called.
 */
#include "SurveyCellFactory.h"

#include "AgeTableViewCell.h"
#include "FillBlankTableViewCell.h"
#include "ImageMultipleChoiceTableViewCell.h"
#include "ImageUploadTableViewCell.h"
#include "ImageRankOrderTableViewCell.h"
#include "InformationTableViewCell.h"
#include "LikertTableViewCell.h"
#include "LocationTableViewCell.h"
#include "MultiGridsTableViewCell.h"
#include "MultipleChoiceTableViewCell.h"
#include "OpenEndTableViewCell.h"
#include "OpinionScaleTableViewCell.h"
#include "RankOrderTableViewCell.h"
#include "RecordingTableViewCell.h"
#include "ShortFormTableViewCell.h"
#include "SmileyTableViewCell.h"
#include "StarTableViewCell.h"
#include "survey/VLDSurveyTypes.h"

SurveyBaseTableViewCell *SurveyCellFactory::cellForDataObject(const VLDSurveyDataObject &item)
{
    // Grid is checked before the question test, since a grid item's type is not the question type
    // and would otherwise get the asset row.
    if (item.type == QLatin1String(kSurveyItemGrid))
        return new MultiGridsTableViewCell;
    if (item.type != QLatin1String(kSurveyItemQuestion))
        return new SectionItemWithAttachmentCell;
    const QString &type = item.questionType;
    if (type == QLatin1String(kQuestionTypeMultipleChoice))
        return new MultipleChoiceTableViewCell;
    if (type == QLatin1String(kQuestionTypeRange))
        return new OpinionScaleTableViewCell;
    if (type == QLatin1String(kQuestionTypeLikert))
        return new LikertTableViewCell;
    if (type == QLatin1String(kQuestionTypeABtesting))
        return new ImageMultipleChoiceTableViewCell;
    if (type == QLatin1String(kQuestionTypeSmiley))
        return new SmileyTableViewCell;
    if (type == QLatin1String(kQuestionTypeStar))
        return new StarTableViewCell;
    if (type == QLatin1String(kQuestionTypeRankOrder))
        return new RankOrderTableViewCell;
    if (type == QLatin1String(kQuestionTypeImageRankOrder))
        return new ImageRankOrderTableViewCell;
    // Open-ended questions split on the rule: short form gets its own row class.
    if (type == QLatin1String(kQuestionTypeOpenEnd)) {
        if (item.openEndRule.isShortForm)
            return new ShortFormTableViewCell;
        return new OpenEndTableViewCell;
    }
    if (type == QLatin1String(kQuestionTypeInformation))
        return new InformationTableViewCell;
    if (type == QLatin1String(kQuestionTypeFillBlank))
        return new FillBlankTableViewCell;
    if (type == QLatin1String(kQuestionTypeAge))
        return new AgeTableViewCell;
    if (type == QLatin1String(kQuestionTypeImageUpload))
        return new ImageUploadTableViewCell;
    if (type == QLatin1String(kQuestionTypeLocation))
        return new LocationTableViewCell;
    // Voice and video share one row class.
    if (type == QLatin1String(kQuestionTypeVoice) || type == QLatin1String(kQuestionTypeVideo))
        return new RecordingTableViewCell;
    // An unmatched question type gives nullptr, which the caller has to check.
    return nullptr;
}
