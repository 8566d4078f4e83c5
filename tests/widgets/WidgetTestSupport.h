#pragma once

#include "UiTestSupport.h"
#include "widgets/SurveyAnswerDelegate.h"
#include "widgets/SurveyBaseTableViewCell.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vld::test {

/** A JSON array of these texts. */
Json strings(std::initializer_list<const char *> values);
/** Where pictures for people to look at go: VLD_SCREENS_DIR, else <build>/screens/widgets. */
QString screensFolder();

/**
 * Question rows built from question JSON and shown one at a time in a phone-sized window, with
 * a delegate that stores each reported answer on the item, as the runner does, and keeps them.
 */
class WidgetTest : public UiTest
{
protected:
    void SetUp() override;

    /** A row of `Cell` for `question` (numbered 1), shown in the window; `answer` is a stored answer. */
    template <class Cell>
    Cell *show(const Json &question, const Json &answer = nullptr, const Json &assets = Json::array(), bool scrollSurvey = false)
    {
        auto *cell = new Cell;
        host(cell, question, answer, assets, scrollSurvey);
        return cell;
    }
    void host(SurveyBaseTableViewCell *cell, const Json &question, const Json &answer, const Json &assets, bool scrollSurvey);
    /** Puts `row` (configured already) in the window. */
    void place(QWidget *row);

    /** Image assets {"objectId", "image": {"url"}, "caption"} of small coloured pictures on disk. */
    Json imageAssets(const QStringList &ids, const QStringList &captions = {});
    /** A file address of a `size` picture in `color`. */
    QString picture(const QString &name, const QColor &color, const QSize &size = QSize(240, 160));
    /** Waits until every picture of `root` has loaded. */
    static void waitForPictures(QWidget *root);

    std::shared_ptr<SurveyAnswerDelegate> delegate = std::make_shared<SurveyAnswerDelegate>();
    std::vector<Json> reported;
    VLDSurveyDataObjectPtr item;
    QTemporaryDir pictures;
};

} // namespace vld::test
