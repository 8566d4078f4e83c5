// What a screen reader finds in every question row: each control the keyboard can reach has a
// name and a role, the question text names the row, and an invalid answer says why in words,
// not only in red.
#include "WidgetTestSupport.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDText.h"
#include "widgets/SurveyCellFactory.h"

#include <QAccessible>
#include <QCoreApplication>

using namespace vld::test;

namespace {

/** A question of every type a row exists for, each with what its row needs to show. */
std::vector<Json> questionOfEveryType()
{
    // Five labels, one for each point of the five-point scale below.
    const Json likertLabels = strings({"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"});
    // One question per row type. Multiple choice appears twice, once with buttons and once as a
    // wheel, and open end appears twice, long form and a two-line email short form, because each
    // variant builds different controls.
    return {
        {{"questionType", "multipleChoice"}, {"text", "Which features have you used?"},
         {"choices", strings({"Wish list", "Price alerts"})},
         {"multipleChoiceRule", {{"allowMultipleSelection", true}, {"allowLastTextEntry", true}, {"noneOfAbove", "None of these"}}}},
        {{"questionType", "multipleChoice"}, {"text", "Which device do you shop on most?"},
         {"choices", strings({"Phone", "Tablet"})}, {"multipleChoiceRule", {{"wheelType", true}}}},
        {{"questionType", "likert"}, {"text", "Finding products is easy."}, {"rangeRule", {{"scale", 5}, {"labels", likertLabels}}}},
        {{"questionType", "range"}, {"text", "How likely are you to recommend us?"},
         {"rangeRule", {{"isZeroScale", true}, {"scale", 11}, {"labels", strings({"Unlikely", "Likely"})}}}},
        {{"questionType", "star"}, {"text", "Rate our delivery."}, {"rangeRule", {{"scale", 5}}}},
        {{"questionType", "smiley"}, {"text", "How do you feel about checkout?"}, {"rangeRule", {{"scale", 5}}}},
        {{"questionType", "rankOrder"}, {"text", "Rank these."}, {"choices", strings({"Price", "Speed", "Choice"})}},
        {{"questionType", "openEnd"}, {"text", "What would make checkout easier?"}},
        {{"questionType", "openEnd"}, {"text", "Where should we send your voucher?"},
         {"openEndRule", {{"isShortForm", true}, {"shortFormCount", 2}, {"keyboardType", "email"}}}},
        {{"questionType", "fillBlank"}, {"text", "Split 100 points."},
         {"fillBlankRule", {{"prefixes", strings({"Price", "Speed"})}, {"suffixes", strings({"points", "points"})},
                            {"answerType", "number"}, {"totalNumber", 100}}}},
        {{"questionType", "age"}, {"text", "When were you born?"}},
        {{"questionType", "location"}, {"text", "Where are you right now?"}},
        {{"questionType", "imageUpload"}, {"text", "Show us your setup."}},
        {{"questionType", "voice"}, {"text", "Tell us about your last order."}, {"recordingRule", {{"maxLength", 30}}}},
        {{"questionType", "info"}, {"text", "The next questions are about delivery."}},
    };
}

/** The focusable controls under `root` that a screen reader could not name, as "Class 'objectName': problem". */
QStringList unnamedControls(QWidget *root)
{
    QStringList problems;
    // findChildren searches recursively but leaves out the root itself, so the row is added in
    // front to be checked too.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // Only visible widgets that the Tab key can reach are checked. Click-only and hidden
        // widgets are skipped, since the keyboard never lands on them.
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // For example, a push button without an object name reads "QPushButton ''", so the failure
        // still says which class lacks a name.
        const QString where = QStringLiteral("%1 '%2'").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible) {
            problems << where + QStringLiteral(": no accessible interface");
            continue;
        }
        // Client counts as having no role, because a generic widget reports Client when nothing
        // more specific is given.
        if (accessible->role() == QAccessible::NoRole || accessible->role() == QAccessible::Client)
            problems << where + QStringLiteral(": no role");
        // A name made only of spaces counts as missing.
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            problems << where + QStringLiteral(": no name");
    }
    return problems;
}

class Accessibility : public WidgetTest
{
protected:
    // The factory picks the row class, so each question type gets the row the app would build
    // rather than one the test chose.
    SurveyBaseTableViewCell *showRow(const Json &question, bool invalid = false)
    {
        item = VLDSurveyDataObject::initAsQuestion(question, 0);
        item->questionNumber = 1;
        SurveyBaseTableViewCell *cell = SurveyCellFactory::cellForDataObject(*item);
        EXPECT_NE(cell, nullptr) << question.dump();
        // When no row exists for the type, the EXPECT above has already failed, and the caller
        // gets null.
        if (!cell)
            return nullptr;
        cell->data = item;
        cell->delegate = delegate;
        // The item is marked invalid before `setCell`, so the row is built in its invalid state.
        if (invalid)
            cell->invalidQuestions = {item};
        cell->setCell();
        place(cell);
        QCoreApplication::processEvents();
        return cell;
    }
};

TEST_F(Accessibility, EveryFocusableControlOfEveryRowHasANameAndARole)
{
    for (const Json &question : questionOfEveryType()) {
        SurveyBaseTableViewCell *cell = showRow(question);
        // ASSERT ends the whole loop at the first type that has no row.
        ASSERT_TRUE(cell);
        // Joining the problems into one string makes a failure list every unnamed control of the
        // row at once, not only the first.
        EXPECT_EQ(unnamedControls(cell).join(QStringLiteral("; ")).toStdString(), std::string()) << question.dump();
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name).contains(item->text))
            << "the question text names its row: " << question.dump();
        // Each row is deleted before the next type's row is built.
        delete cell;
    }
}

TEST_F(Accessibility, AnInvalidAnswerIsDescribedInWords)
{
    // The at-least and up-to limits give the row a guide text to put into the description.
    const Json question = {{"questionType", "multipleChoice"}, {"text", "Which features have you used?"},
                           {"choices", strings({"Wish list", "Price alerts", "Coupons"})},
                           {"multipleChoiceRule", {{"allowMultipleSelection", true}, {"selectionRule", {{"at least", 2}, {"up to", 3}}}}}};
    SurveyBaseTableViewCell *cell = showRow(question, true);
    ASSERT_TRUE(cell);
    // The description has to contain both the general invalid-answer text and this question's
    // guide text, so the reason is given in words.
    const QString description = QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Description);
    EXPECT_TRUE(description.contains(vld::ui::text("common_text_invalid_answer"))) << description.toStdString();
    EXPECT_TRUE(description.contains(SurveyBaseTableViewCell::guideTextForDataObject(*item))) << description.toStdString();

    // Once the invalid mark is cleared, the description is empty again.
    cell->setAsInvalidQuestion(false);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Description).isEmpty());
}

} // namespace
