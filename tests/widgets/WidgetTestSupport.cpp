/*
 * Support for the widget tests: a folder for pictures people look at, JSON string arrays, and a
 * fixture that records every answer a row reports. The fixture's delegate both appends each answer
 * to `reported` and stores it on the answered item, so tests can check either the last report or
 * the item. `host` fills in a row's fields, calls `setCell` and then `place`, which puts the row
 * at the top of a scroll area that replaces the window's central widget. Pictures are solid-colour
 * PNGs written to a temporary folder, and image assets point at them by file URL.
 */
#include "WidgetTestSupport.h"

#include <QDir>

#include "widgets/VLDRoundedImageView.h"

#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vld::test {

QString screensFolder()
{
    // The environment variable wins even when it is set but empty; otherwise the build-time
    // default is used. mkpath creates any missing parents, and its result is not checked.
    const QString folder = qEnvironmentVariableIsSet("VLD_SCREENS_DIR") ? qEnvironmentVariable("VLD_SCREENS_DIR")
                                                                         : QStringLiteral(VLD_DEFAULT_SCREENS_DIR);
    QDir().mkpath(folder);
    return folder;
}

Json strings(std::initializer_list<const char *> values)
{
    Json list = Json::array();
    for (const char *value : values)
        list.push_back(value);
    return list;
}

void WidgetTest::SetUp()
{
    UiTest::SetUp();
    // The callback runs for each answer a row reports. Keeping the answer on the item is what lets
    // a later `setCell` or check of `item->answer` see it.
    delegate->didAnswer = [this](const Json &answer, const VLDSurveyDataObjectPtr &answered) {
        reported.push_back(answer);
        answered->answer = answer;
    };
}

void WidgetTest::host(SurveyBaseTableViewCell *cell, const Json &question, const Json &answer, const Json &assets, bool scrollSurvey)
{
    // A fresh item numbered 1 is made for every row, so `item` always refers to the row shown
    // last.
    item = VLDSurveyDataObject::initAsQuestion(question, 0);
    item->questionNumber = 1;
    item->answer = answer;
    cell->data = item;
    cell->delegate = delegate;
    cell->ABTestingAssets = assets;
    cell->isScrollSurvey = scrollSurvey;
    // `setCell` runs only after data, delegate, assets and the scroll flag are all assigned.
    cell->setCell();
    place(cell);
}

void WidgetTest::place(QWidget *row)
{
    // The stretch below the row keeps it at its own height at the top. Width follows the window
    // because the scroll area resizes its content and shows no scroll bars.
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    window->setCentralWidget(scroll);
    // Pending layout and paint events are handled before the caller reads any geometry.
    drainEvents();
}

QString WidgetTest::picture(const QString &name, const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = pictures.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return QUrl::fromLocalFile(path).toString();
}

Json WidgetTest::imageAssets(const QStringList &ids, const QStringList &captions)
{
    // Colours repeat every four ids, so a fifth id gets the first colour again. A caption is added
    // only for ids that have one at the same index; extra captions are ignored.
    static const QColor colors[] = {QColor(0xE8, 0x4F, 0x3D), QColor(0x69, 0xC3, 0x66), QColor(0x57, 0x5A, 0xCF), QColor(0xEF, 0x99, 0x36)};
    Json assets = Json::array();
    for (int index = 0; index < ids.size(); ++index) {
        Json asset{{"objectId", ids.at(index).toStdString()},
                   {"image", {{"url", picture(ids.at(index), colors[index % 4]).toStdString()}}}};
        if (index < captions.size())
            asset["caption"] = captions.at(index).toStdString();
        assets.push_back(asset);
    }
    return assets;
}

void WidgetTest::waitForPictures(QWidget *root)
{
    // The result of waitUntil is ignored, so a picture that never finishes loading only shows up
    // in the test's own checks.
    waitUntil([root] {
        for (const VLDRoundedImageView *view : root->findChildren<VLDRoundedImageView *>()) {
            if (view->isLoading())
                return false;
        }
        return true;
    });
    drainEvents();
}

} // namespace vld::test
