// The stack view and the layout shorthands.
#include "UiTestSupport.h"
#include "ui/VLDStackView.h"
#include "ui/VLDViewExtension.h"

using namespace vld::test;

namespace {

QWidget *box(int width, int height)
{
    auto *view = new QWidget;
    view->setFixedSize(width, height);
    return view;
}

// The stack is vertical with a default gap of 10 between views, and every view is fixed at 50 by
// 20.
TEST(StackViewTest, HiddenViewsLeaveNoGapAndCustomSpacingFollowsItsView)
{
    VLDStackView stack(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, 10, VLDStackView::Distribution::Fill);
    QWidget *first = box(50, 20);
    QWidget *middle = box(50, 20);
    QWidget *last = box(50, 20);
    stack.addArrangedSubview(first);
    stack.addArrangedSubview(middle);
    stack.addArrangedSubview(last);
    // The custom spacing of 30 replaces the default 10 only in the gap after first, which is the
    // gap between first and middle.
    stack.setCustomSpacing(30, first);
    stack.show();
    // Resizing to the stack's own hint height lets the layout place each view at its hinted
    // position.
    stack.resize(100, stack.sizeHint().height());
    drainEvents();
    // Worked height: 20 (first) + 30 (custom gap) + 20 (middle) + 10 (default gap) + 20 (last) =
    // 100.
    EXPECT_EQ(stack.sizeHint().height(), 20 + 30 + 20 + 10 + 20);
    // The middle view starts below first's 20 and the custom gap of 30.
    EXPECT_EQ(middle->y(), 50);

    middle->hide();
    drainEvents();
    // Worked height after hiding: 20 (first) + 30 (custom gap) + 20 (last) = 70.
    EXPECT_EQ(stack.sizeHint().height(), 20 + 30 + 20) << "the hidden view's spacing goes with it; the custom one stays";

    // Removing last leaves the hidden middle view in the list, so hiding a view does not take it
    // out of the arranged views.
    stack.removeArrangedSubview(last);
    EXPECT_EQ(stack.arrangedSubviews(), (QList<QWidget *>{first, middle}));
}

TEST(StackViewTest, FillEquallyAndCrossAxisAlignment)
{
    // Cross-axis Center alignment is combined here with FillEqually along a horizontal axis that
    // has no spacing.
    VLDStackView stack(VLDStackView::Alignment::Center, VLDStackView::Axis::Horizontal, 0, VLDStackView::Distribution::FillEqually);
    auto *left = new QWidget;
    auto *right = new QWidget;
    left->setMinimumHeight(10);
    right->setMinimumHeight(10);
    stack.addArrangedSubview(left);
    stack.addArrangedSubview(right);
    // The size is set before show, so the first layout pass already has the 200 by 40 frame to
    // split.
    stack.resize(200, 40);
    stack.show();
    drainEvents();
    // With zero spacing, the 200 width splits into two equal shares of 100.
    EXPECT_EQ(left->width(), 100);
    EXPECT_EQ(right->width(), 100);

    // This call resets alignment, axis, spacing and distribution together on a stack that is
    // already populated.
    stack.alignment(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, 4, VLDStackView::Distribution::Fill);
    EXPECT_EQ(stack.arrangedSubviews().size(), 2) << "resetting the arrangement keeps the views";
    EXPECT_EQ(stack.axis(), VLDStackView::Axis::Vertical);
}

TEST(ViewExtensionTest, PinnedCentredAndAlignedViewsFollowTheirReferences)
{
    QWidget parent;
    parent.resize(300, 200);
    auto *filled = new QWidget(&parent);
    // The margins are left 10, top 20, right 10, bottom 20, so in the 300 by 200 parent the frame
    // is 280 by 160 at (10, 20).
    VLDViewExtension::fillParent(filled, QMargins(10, 20, 10, 20));
    auto *centred = new QWidget(&parent);
    centred->resize(40, 30);
    VLDViewExtension::centerInParent(centred);
    auto *square = new QWidget(&parent);
    // A side inset of 50 leaves 300 - 2 * 50 = 200 of width, and the 1.0 aspect ratio makes the
    // height match it.
    VLDViewExtension::fillParentWidth(square, 50);
    VLDViewExtension::keepAspectRatio(square, 1.0);
    auto *badge = new QWidget(&parent);
    badge->resize(16, 16);
    // Only the second and third edges are given; the expectation below shows they put the badge 4
    // below filled's top and 4 inside its right edge.
    VLDViewExtension::alignEdges(badge, filled, {std::nullopt, 4, 4, std::nullopt});
    parent.show();

    // This is checked straight after show, before any events are drained.
    EXPECT_EQ(filled->geometry(), QRect(10, 20, 280, 160));
    EXPECT_EQ(square->size(), QSize(200, 200));

    parent.resize(500, 400);
    drainEvents();
    EXPECT_EQ(filled->geometry(), QRect(10, 20, 480, 360));
    EXPECT_EQ(centred->geometry().center(), QRect(0, 0, 500, 400).center());
    // After the resize the width is 500 - 2 * 50 = 400, and the 1.0 ratio keeps the square at 400
    // by 400.
    EXPECT_EQ(square->size(), QSize(400, 400));
    // QRect::topRight is left + width - 1, which explains the trailing -1: 10 + 480 - 4 - 1 = 485
    // and 20 + 4 = 24.
    EXPECT_EQ(badge->geometry().topRight(), QPoint(10 + 480 - 4 - 1, 20 + 4));
}

} // namespace
