// The forum laid over a host window whose pages are placed by hand is the SDK's, never one of the
// host's screens: tracking goes on naming the host's page beneath it.
#include "ForumScreenTest.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "tracking/VLDScreenModel.h"

#include <QStackedWidget>

using namespace vld::test;

class GalleryPage : public QWidget
{
    Q_OBJECT
};

TEST_F(ForumScreenTest, TheForumOverAWindowWithoutALayoutIsNoneOfTheHostsScreens)
{
    QWidget host;
    auto *pages = new QStackedWidget(&host); // placed by hand, as the window has no layout
    pages->addWidget(new GalleryPage);
    pages->setGeometry(0, 40, 390, 804);
    host.resize(390, 844);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }));
    VLDScreenModel::screenMayHaveChanged();
    ASSERT_EQ(VLDScreenModel::current().name.toStdString(), "GalleryPage");

    auto *forum = new VLDKnollForumSectionViewController(false);
    forum->setSections(sample::sections());
    forum->present(&host);
    settle();
    ASSERT_TRUE(forum->isVisible());
    VLDScreenModel::screenMayHaveChanged();
    EXPECT_EQ(VLDScreenModel::current().name.toStdString(), "GalleryPage");
}

#include "host_screen_test.moc"
