/*
 * Lays out a list of widgets along one axis with a QBoxLayout that is rebuilt from scratch
 * whenever the list, the spacing, the distribution or a view's visibility changes. m_views alone
 * holds the order; the layout only mirrors it, so every mutator ends in rebuild(). Each arranged
 * view is reparented to the stack and watched by an event filter for show and hide. Its destroyed
 * signal drops it from m_views and m_customSpacing.
 */
#include "VLDStackView.h"

#include <QBoxLayout>
#include <QEvent>

VLDStackView::VLDStackView(QWidget *parent)
    : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Gaps come only from the spacer items rebuild() adds, so the layout's own spacing stays zero.
    m_layout->setSpacing(0);
}

VLDStackView::VLDStackView(Alignment alignment, Axis axis, int initialSpacing, Distribution distribution, QWidget *parent)
    : VLDStackView(parent)
{
    // The member function shares its name with the parameter, so it has to be reached through
    // this.
    this->alignment(alignment, axis, initialSpacing, distribution);
}

VLDStackView::~VLDStackView()
{
    // The views die with the stack after its members: they must not call back into it.
    for (QWidget *view : std::as_const(m_views)) {
        // The destroyed handler captures this and edits m_views; dropping the connection keeps it
        // from running on a stack that is already gone.
        view->disconnect(this);
        view->removeEventFilter(this);
    }
}

void VLDStackView::alignment(Alignment alignment, Axis axis, int initialSpacing, Distribution distribution)
{
    m_alignment = alignment;
    m_axis = axis;
    m_spacing = initialSpacing;
    m_distribution = distribution;
    rebuild();
}

void VLDStackView::addArrangedSubview(QWidget *view)
{
    insertArrangedSubview(view, int(m_views.size()));
}

void VLDStackView::insertArrangedSubview(QWidget *view, int index)
{
    // Null views and views already arranged are ignored, so a view appears at most once.
    if (!view || m_views.contains(view))
        return;
    view->setParent(this);
    // The index is clamped: with three views, 7 appends at 3 and -2 inserts at 0.
    m_views.insert(qBound(0, index, int(m_views.size())), view);
    // A view deleted elsewhere leaves the arrangement.
    connect(view, &QObject::destroyed, this, [this, view] {
        m_views.removeOne(view);
        m_customSpacing.remove(view);
    });
    view->installEventFilter(this);
    rebuild();
}

void VLDStackView::removeArrangedSubview(QWidget *view)
{
    // A view not arranged here is left untouched.
    if (!m_views.removeOne(view))
        return;
    m_customSpacing.remove(view);
    // The view is already out of m_views, and disconnecting it keeps the later deletion from
    // running the destroyed handler.
    view->disconnect(this);
    view->removeEventFilter(this);
    m_layout->removeWidget(view);
    view->deleteLater();
    rebuild();
}

void VLDStackView::removeAllArrangedSubviews()
{
    // Iterates over a copy because removeArrangedSubview removes from m_views while the loop runs.
    const QList<QWidget *> views = m_views;
    for (QWidget *view : views)
        removeArrangedSubview(view);
}

QList<QWidget *> VLDStackView::arrangedSubviews() const
{
    return m_views;
}

void VLDStackView::setSpacing(int spacing)
{
    m_spacing = spacing;
    rebuild();
}

void VLDStackView::setCustomSpacing(int spacing, QWidget *afterView)
{
    // Only arranged views can carry a custom gap; rebuild() looks the value up by the shown view
    // before the gap.
    if (!m_views.contains(afterView))
        return;
    m_customSpacing.insert(afterView, spacing);
    rebuild();
}

void VLDStackView::setLayoutMargins(const QMargins &margins)
{
    m_layout->setContentsMargins(margins);
}

bool VLDStackView::eventFilter(QObject *watched, QEvent *event)
{
    // A change in an arranged view's visibility changes which gaps exist, so the layout is
    // rebuilt; the event still goes on to its target.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && m_views.contains(qobject_cast<QWidget *>(watched)))
        rebuild();
    return QWidget::eventFilter(watched, event);
}

Qt::Alignment VLDStackView::crossAlignment() const
{
    const bool vertical = m_axis == Axis::Vertical;
    switch (m_alignment) {
    case Alignment::Leading:
        return vertical ? Qt::AlignLeft : Qt::AlignTop;
    case Alignment::Center:
        return vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
    case Alignment::Trailing:
        return vertical ? Qt::AlignRight : Qt::AlignBottom;
    case Alignment::Fill:
        break;
    }
    // Fill gives no alignment, so the box layout stretches the view across the axis.
    return {};
}

void VLDStackView::rebuild()
{
    // Deleting the taken items removes spacers and widget items; the widgets themselves stay,
    // parented to the stack.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    m_layout->setDirection(m_axis == Axis::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(0);

    const bool spread = m_distribution == Distribution::EqualSpacing || m_distribution == Distribution::EqualCentering;
    if (m_distribution == Distribution::EqualCentering)
        m_layout->addStretch(1);
    // Spacing goes only between views that take room: a hidden view leaves no gap behind.
    QWidget *previousShown = nullptr;
    // Trace for A, hidden B and C, with spacing 8 and EqualCentering: stretch, A, B, gap, stretch,
    // C, stretch. B stays in the layout but a hidden widget takes no room, and the gap is A's
    // custom spacing if set, else 8.
    for (QWidget *view : std::as_const(m_views)) {
        const bool shown = !view->isHidden();
        if (shown && previousShown) {
            m_layout->addSpacing(m_customSpacing.value(previousShown, m_spacing));
            if (spread)
                m_layout->addStretch(1);
        }
        // FillEqually gives each view stretch factor 1; the other modes keep 0 and leave spare
        // room to the stretches or the size policies.
        const int stretch = m_distribution == Distribution::FillEqually ? 1 : 0;
        m_layout->addWidget(view, stretch, crossAlignment());
        if (shown)
            previousShown = view;
    }
    if (m_distribution == Distribution::EqualCentering)
        m_layout->addStretch(1);
}
