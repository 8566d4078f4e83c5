/*
 * Keeps freely placed widgets on their anchoring rules by giving each one a single hidden Anchor,
 * a direct child found by its object name. Every public call merges its rule into that Anchor and
 * applies it at once. The Anchor's event filter applies the rules again when the parent resizes,
 * when the sibling moves or resizes, or when the widget asks for layout or changes parent.
 * Applying works one axis at a time with place: first the horizontal span, then a height that may
 * follow that width, then the vertical span.
 */
#include "VLDViewExtension.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

/** The rules of one widget; lives as the widget's child and follows its parent and sibling. */
class Anchor final : public QObject
{
public:
    // The widget and its current parent are filtered here; a later parent is filtered on
    // ParentChange. Events from an old parent are ignored because eventFilter compares against the
    // current parent.
    explicit Anchor(QWidget *view)
        : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("vld_anchor"));
        view->installEventFilter(this);
        if (view->parentWidget())
            view->parentWidget()->installEventFilter(this);
    }

    // Reusing the existing child Anchor makes repeated calls add to one set of rules instead of
    // stacking a second filter on the widget.
    static Anchor *of(QWidget *view)
    {
        if (auto *existing = view->findChild<Anchor *>(QStringLiteral("vld_anchor"), Qt::FindDirectChildrenOnly))
            return existing;
        return new Anchor(view);
    }

    void setEdges(const VLDViewExtension::Edges &edges, QWidget *sibling)
    {
        // Passing nullptr drops the sibling, so the edges refer to the parent again; this is how
        // pinToParent after alignEdges switches the reference.
        if (sibling != m_sibling) {
            if (m_sibling)
                m_sibling->removeEventFilter(this);
            m_sibling = sibling;
            if (sibling)
                sibling->installEventFilter(this);
        }
        // Edges only merge: an empty edge keeps its earlier inset, so no call can unpin an edge.
        merge(m_edges.left, edges.left);
        merge(m_edges.top, edges.top);
        merge(m_edges.right, edges.right);
        merge(m_edges.bottom, edges.bottom);
    }
    void setCentred(bool horizontally, bool vertically)
    {
        // Centring can only be switched on; a false argument never clears it.
        m_centreX = m_centreX || horizontally;
        m_centreY = m_centreY || vertically;
    }
    void setAspect(double widthOverHeight) { m_aspect = widthOverHeight; }

    void apply()
    {
        QWidget *parent = m_view->parentWidget();
        // Without a parent there is nothing to place against; the rules run again on ParentChange.
        if (!parent)
            return;
        const QRect reference = m_sibling ? m_sibling->geometry() : parent->rect();
        // A zero width or height falls back to the size hint, or to the current size when the hint
        // is invalid.
        const QSize hint = m_view->sizeHint().isValid() ? m_view->sizeHint() : m_view->size();
        const Span across = place({m_edges.left, m_edges.right, m_centreX, reference.left(), reference.width()},
                                  {m_view->geometry().x(), m_view->width() > 0 ? m_view->width() : hint.width()}, hint.width());
        // The height follows the width (an aspect ratio, or the view's height for its width)
        // unless both edges pin it.
        const bool followsWidth = m_aspect > 0 || m_view->hasHeightForWidth();
        int height = m_view->height() > 0 ? m_view->height() : hint.height();
        // For example, a ratio of 2.0 and a width of 300 give a height of 150.
        if (m_aspect > 0)
            height = qRound(across.length / m_aspect);
        else if (m_view->hasHeightForWidth())
            height = m_view->heightForWidth(across.length);
        const Span down = place({m_edges.top, m_edges.bottom, m_centreY, reference.top(), reference.height()},
                                {m_view->geometry().y(), height}, followsWidth ? height : hint.height());
        // Negative lengths, from insets larger than the reference, are clamped to 0.
        m_view->setGeometry(across.start, down.start, qMax(0, across.length), qMax(0, down.length));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool follows = (watched == m_view->parentWidget() && event->type() == QEvent::Resize)
            || (watched == m_sibling && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            || (watched == m_view && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ParentChange));
        if (event->type() == QEvent::ParentChange && watched == m_view && m_view->parentWidget())
            m_view->parentWidget()->installEventFilter(this);
        if (follows)
            apply();
        // Returning false lets every event still reach its target.
        return false;
    }

private:
    /** Where the view starts along one axis, and how long it is there. */
    struct Span
    {
        int start;
        int length;
    };
    /** One axis of the anchoring: its two edges' insets, whether it is centred, the reference's extent. */
    struct Axis
    {
        std::optional<int> nearEdge;
        std::optional<int> farEdge;
        bool centred;
        int referenceStart;
        int referenceLength;
    };

    /** Both edges stretch the view; one edge places it; else it may be centred at `centredLength`. */
    static Span place(const Axis &axis, Span span, int centredLength)
    {
        // With a reference starting at 0 and 400 long: insets 10 and 20 give start 10 and length
        // 370. A far inset of 20 alone with length 100 gives start 280. Centring at 100 gives
        // start 150.
        if (axis.nearEdge && axis.farEdge)
            return {axis.referenceStart + *axis.nearEdge, axis.referenceLength - *axis.nearEdge - *axis.farEdge};
        if (axis.nearEdge)
            return {axis.referenceStart + *axis.nearEdge, span.length};
        if (axis.farEdge)
            return {axis.referenceStart + axis.referenceLength - *axis.farEdge - span.length, span.length};
        if (axis.centred)
            return {axis.referenceStart + (axis.referenceLength - centredLength) / 2, centredLength};
        // With no edge and no centring, the view keeps its current position and length.
        return span;
    }

    static void merge(std::optional<int> &into, const std::optional<int> &from)
    {
        if (from)
            into = from;
    }

    // The Anchor is the view's child, so it never outlives the view. The sibling is a QPointer and
    // reads as null once that widget is deleted.
    QWidget *m_view;
    QPointer<QWidget> m_sibling;
    VLDViewExtension::Edges m_edges;
    bool m_centreX = false;
    bool m_centreY = false;
    // 0 means no aspect ratio.
    double m_aspect = 0;
};

} // namespace

void VLDViewExtension::fillParent(QWidget *view, const QMargins &insets)
{
    pinToParent(view, {insets.left(), insets.top(), insets.right(), insets.bottom()});
}

void VLDViewExtension::fillParentWidth(QWidget *view, int inset)
{
    pinToParent(view, {inset, std::nullopt, inset, std::nullopt});
}

void VLDViewExtension::pinToParent(QWidget *view, const Edges &edges)
{
    Anchor::of(view)->setEdges(edges, nullptr);
    relayout(view);
}

void VLDViewExtension::alignEdges(QWidget *view, QWidget *sibling, const Edges &edges)
{
    Anchor::of(view)->setEdges(edges, sibling);
    relayout(view);
}

void VLDViewExtension::centerInParent(QWidget *view, bool horizontally, bool vertically)
{
    Anchor::of(view)->setCentred(horizontally, vertically);
    relayout(view);
}

void VLDViewExtension::keepAspectRatio(QWidget *view, double widthOverHeight)
{
    // A zero or negative ratio is ignored, since it would divide the width by zero or flip its
    // sign.
    if (widthOverHeight <= 0)
        return;
    Anchor::of(view)->setAspect(widthOverHeight);
    relayout(view);
}

void VLDViewExtension::relayout(QWidget *view)
{
    // A widget with no rules has no Anchor, and nothing happens; relayout never creates one.
    if (auto *anchor = view->findChild<Anchor *>(QStringLiteral("vld_anchor"), Qt::FindDirectChildrenOnly))
        anchor->apply();
}
