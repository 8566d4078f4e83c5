#pragma once

#include <QWidget>

class QBoxLayout;

/**
 * A row or column of views. Hidden views take no room. Alignment says where views sit across
 * the axis (Fill stretches them); distribution says how the room along the axis is shared.
 */
class VLDStackView : public QWidget
{
    Q_OBJECT
public:
    enum class Axis { Horizontal, Vertical };
    enum class Alignment { Fill, Leading, Center, Trailing };
    enum class Distribution {
        Fill,            ///< views share the room by their size policies (expanding ones first)
        FillEqually,     ///< every view gets the same length
        EqualSpacing,    ///< views keep their size; the room left goes between them
        EqualCentering,  ///< like EqualSpacing, with room before the first and after the last as well
    };

    explicit VLDStackView(QWidget *parent = nullptr);
    VLDStackView(Alignment alignment, Axis axis, int initialSpacing, Distribution distribution, QWidget *parent = nullptr);
    ~VLDStackView() override;

    /** Resets the arrangement; the arranged views stay. */
    void alignment(Alignment alignment, Axis axis, int initialSpacing, Distribution distribution);

    void addArrangedSubview(QWidget *view);
    void insertArrangedSubview(QWidget *view, int index);
    /** Takes the view out of the arrangement and deletes it. */
    void removeArrangedSubview(QWidget *view);
    /** Deletes every arranged view. */
    void removeAllArrangedSubviews();
    QList<QWidget *> arrangedSubviews() const;

    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }
    /** Space after `view` instead of the common spacing. */
    void setCustomSpacing(int spacing, QWidget *afterView);
    /** Space inside the stack's edges. */
    void setLayoutMargins(const QMargins &margins);

    Axis axis() const { return m_axis; }
    Distribution distribution() const { return m_distribution; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    Qt::Alignment crossAlignment() const;

    QList<QWidget *> m_views;
    QHash<QWidget *, int> m_customSpacing;
    QBoxLayout *m_layout = nullptr;
    Axis m_axis = Axis::Vertical;
    Alignment m_alignment = Alignment::Fill;
    Distribution m_distribution = Distribution::Fill;
    int m_spacing = 0;
};
