/*
 * Shows an info item's title and attachment, with its number label replaced by the localized
 * information heading.
 */
#include "InformationTableViewCell.h"

#include "sdk/VLDSurveyUtilities.h"

#include <QLabel>

void InformationTableViewCell::setCell()
{
    SurveyBaseTableViewCell::setCell();
    setQuestionTitle();
    if (numberLabel)
        numberLabel->setText(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_information")));
    setAttachmentArea();
}
