/*
 * Builds the survey runner's bottom bar. SurveyNextButton is a primary button that can swap its
 * title and icon for a centred spinner, then restore them. SurveyNavigationView decides from the
 * current item which of Back, Next and Skip show, and slides Back and Next by animating their
 * position between a spot on the bar and a resting spot past its edge. The m_*Shown flags hold the
 * intended state while the animations run; a resize drops any slide in progress and jumps straight
 * to that state. Taps go to the delegate's functions, and Next picks its function by its current
 * title.
 */
#include "SurveyNavigationView.h"

#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/NotificationManager.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

namespace {

constexpr int kSideMargin = 16;
constexpr int kNextHeight = 48;
constexpr int kBackSide = 48;
constexpr int kSpinnerDiameter = 24;
constexpr int kIconSide = 20;
constexpr char kNextImage[] = "arrow.right.circle";
constexpr char kConfirmImage[] = "checkmark.circle";
constexpr char kBackImage[] = "arrow.backward";

// The same text feeds the button's look and the title check in onNextTapped, so the two always
// match.
QString nextTitle()
{
    return vld::ui::text("text_next");
}

} // namespace

SurveyNextButton::SurveyNextButton(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The arrow follows the title.
    setLayoutDirection(Qt::RightToLeft);
    setIconSize(QSize(kIconSide, kIconSide));
    m_spinner = new VLDActivityIndicator(this, kSpinnerDiameter);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
}

// While the spinner shows, only the stored title and image name change; hideLoadingIndicator puts
// them on the button later.
void SurveyNextButton::setLook(const QString &title, const QString &imageName)
{
    m_title = title;
    if (!isLoading()) {
        setText(title);
        setIcon(VLDImages::named(imageName, Qt::white));
    }
    vld::ui::style::makePrimaryButton(this);
    // The image name is kept as a property so hideLoadingIndicator can rebuild the icon.
    setProperty("vld_image", imageName);
    updateGeometry();
}

void SurveyNextButton::showLoadingIndicator()
{
    // Returning early keeps a second call from freezing the width again.
    if (isLoading())
        return;
    // The button keeps its size while the spinner stands in for its title.
    setFixedWidth(width());
    setText(QString());
    setIcon(QIcon());
    setEnabled(false);
    // Centres the spinner: a 120×48 button puts the 24-pixel spinner at (48, 12).
    m_spinner->move((width() - kSpinnerDiameter) / 2, (height() - kSpinnerDiameter) / 2);
    m_spinner->show();
    m_spinner->startAnimating();
}

void SurveyNextButton::hideLoadingIndicator()
{
    if (!isLoading())
        return;
    m_spinner->stopAnimating();
    m_spinner->hide();
    // Resetting both bounds undoes the setFixedWidth of showLoadingIndicator.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setEnabled(true);
    setText(m_title);
    setIcon(VLDImages::named(property("vld_image").toString(), Qt::white));
    resize(sizeHint());
}

bool SurveyNextButton::isLoading() const
{
    // Counts as loading while the spinner is visible or still animating.
    return m_spinner->isVisible() || m_spinner->isAnimating();
}

QSize SurveyNextButton::sizeHint() const
{
    // The width follows the title and icon; the height is always kNextHeight.
    return {QPushButton::sizeHint().width(), kNextHeight};
}

void SurveyNextButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // Keeps the spinner centred when layout or setLook resizes the button.
    m_spinner->move((width() - kSpinnerDiameter) / 2, (height() - kSpinnerDiameter) / 2);
}

SurveyNavigationView::SurveyNavigationView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SurveyNavigationView"));
    setFixedHeight(kHeight);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("surveyBackButton"));
    m_back->setAccessibleName(vld::ui::text("text_back"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFixedSize(kBackSide, kBackSide);
    m_back->setIconSize(QSize(kIconSide + 4, kIconSide + 4));
    m_back->setIcon(VLDImages::named(QLatin1String(kBackImage), VLDSurveyColor::baseTextColor()));
    m_back->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }")
                              .arg(VLDSurveyColor::base2BackgroundColor().name(), VLDSurveyColor::baseSeparatorColor().name())
                              .arg(kBackSide / 2));
    connect(m_back, &QToolButton::clicked, this, &SurveyNavigationView::onBackTapped);

    m_next = new SurveyNextButton(this);
    m_next->setObjectName(QStringLiteral("surveyNextButton"));
    connect(m_next, &QPushButton::clicked, this, &SurveyNavigationView::onNextTapped);
    // Gives Next its "Next" look and, with no slide running, places it at its hidden spot.
    changeToConfirmButton(false);

    m_skip = new QPushButton(vld::ui::text("text_skip"), this);
    m_skip->setObjectName(QStringLiteral("surveySkipButton"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setFlat(true);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                         " padding: 8px 16px; }")
                              .arg(VLDSurveyColor::base2TextColor().name()));
    vld::ui::setPointSize(m_skip, 17, 500);
    connect(m_skip, &QPushButton::clicked, this, &SurveyNavigationView::onSkipTapped);

    // Nothing shows until the runner names the page on screen.
    m_back->hide();
    m_next->hide();
    m_skip->hide();
}

SurveyNavigationView::~SurveyNavigationView() = default;

void SurveyNavigationView::setDatasource(const VLDSurveyDataObjects &items)
{
    m_items = items;
    // m_single decides whether Back ever shows and whether Next becomes Complete.
    m_single = false;
}

void SurveyNavigationView::setSingleDatasource(const VLDSurveyDataObjects &items)
{
    m_items = items;
    m_single = true;
}

bool SurveyNavigationView::isLastItem(const VLDSurveyDataObjectPtr &item) const
{
    // Compares pointers, so only the very object at the end counts; an empty list has no last
    // item.
    return !m_items.isEmpty() && m_items.last() == item;
}

void SurveyNavigationView::setCurrentDataObject(const VLDSurveyDataObjectPtr &item)
{
    // Skip is hidden first and shown again only in the optional, not-yet-acceptable case below.
    showSkipButton(false);
    // The opening page: no Back, and Next unless a single question is shown.
    if (!item) {
        showBackButton(false);
        changeToConfirmButton(false);
        showNextButton(!m_single);
        return;
    }
    // An asset has no answer to check: Next shows, and Back is left as it was.
    if (item->type == QLatin1String(kSurveyItemAsset)) {
        changeToConfirmButton(false);
        showNextButton(true);
        return;
    }
    const bool acceptable = VLDSurveyValidationManager::shared().validAnswerOnDataObject(*item);
    if (!m_single)
        showBackButton(true);
    // There is always a way on: Skip past an optional question, Next (or Complete) on a required
    // one, where a missing or refused answer keeps the page and says why.
    if (acceptable || item->required) {
        // With items [a, b, c] and c on screen, Next becomes Complete; in single mode it always
        // is.
        changeToConfirmButton(m_single || isLastItem(item));
        showNextButton(true);
        return;
    }
    // Skip appears at once; the completion of an earlier Next slide-in hides it only while
    // m_nextShown is still true.
    showNextButton(false);
    showSkipButton(true);
}

void SurveyNavigationView::changeToConfirmButton(bool confirm)
{
    m_confirm = confirm;
    if (confirm)
        m_next->setLook(vld::ui::text("text_complete"), QLatin1String(kConfirmImage));
    else
        m_next->setLook(nextTitle(), QLatin1String(kNextImage));
    // A running slide already carries Next to its end point, so only an idle button is moved here.
    m_next->resize(m_next->sizeHint());
    if (!m_nextSlide)
        m_next->move(nextPosition(m_nextShown));
}

void SurveyNavigationView::showBackButton(bool show)
{
    // Nothing to do when the intent is unchanged and either a slide is already under way or the
    // visibility already matches.
    if (show == m_backShown && (m_backSlide || m_back->isVisible() == show))
        return;
    m_backShown = show;
    slide(m_back, m_backSlide, backPosition(show), kBackSlideMsecs, show);
}

void SurveyNavigationView::showNextButton(bool show)
{
    if (show == m_nextShown && (m_nextSlide || m_next->isVisible() == show))
        return;
    m_nextShown = show;
    slide(m_next, m_nextSlide, nextPosition(show), kNextSlideMsecs, show, [this] {
        // Skip gives way to Next once Next is in, unless the bar has changed its mind meanwhile.
        if (m_nextShown)
            showSkipButton(false);
    });
}

void SurveyNavigationView::showSkipButton(bool show)
{
    // Skip does not slide; it is re-centred and shown or hidden at once.
    m_skipShown = show;
    placeSkip();
    m_skip->setVisible(show);
    if (show)
        m_skip->raise();
}

void SurveyNavigationView::hideNavigationView()
{
    showBackButton(false);
    showNextButton(false);
    showSkipButton(false);
}

void SurveyNavigationView::slide(QWidget *button, QPointer<QPropertyAnimation> &running, const QPoint &to, int msecs,
                                 bool shown, std::function<void()> completion)
{
    // A stopped Qt animation does not emit finished, so the interrupted slide's hide and
    // completion do not run.
    if (running)
        running->stop();
    // A hidden button coming in starts from its off-edge spot rather than wherever it was left.
    if (shown && !button->isVisible()) {
        button->move(button == m_back ? backPosition(false) : nextPosition(false));
        button->show();
    }
    auto *animation = new QPropertyAnimation(button, "pos", this);
    animation->setDuration(msecs);
    // Starting from the current position lets an interrupted slide carry on from where it stopped.
    animation->setStartValue(button->pos());
    animation->setEndValue(to);
    // An overshooting curve stands in for the spring (damping 0.6) when a button comes in.
    animation->setEasingCurve(shown ? QEasingCurve(QEasingCurve::OutBack) : QEasingCurve(QEasingCurve::InOutQuad));
    connect(animation, &QPropertyAnimation::finished, this, [button, shown, completion = std::move(completion)] {
        // A button sliding out is hidden only once it has reached its end.
        if (!shown)
            button->hide();
        if (completion)
            completion();
    });
    // Remembered so the next slide of this button can stop this one; DeleteWhenStopped frees it
    // and clears the QPointer.
    running = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QPoint SurveyNavigationView::backPosition(bool shown) const
{
    const int y = (height() - kBackSide) / 2;
    // Hidden, Back rests at x = -48 - 200 = -248, fully off the left edge.
    return {shown ? kSideMargin : -kBackSide - kHiddenOffset, y};
}

QPoint SurveyNavigationView::nextPosition(bool shown) const
{
    const int y = (height() - m_next->height()) / 2;
    // In a 390-wide bar a 120-wide Next shows at x = 390 - 16 - 120 = 254 and rests hidden at x =
    // 590.
    return {shown ? width() - kSideMargin - m_next->width() : width() + kHiddenOffset, y};
}

void SurveyNavigationView::placeSkip()
{
    // Sized to its text, then centred in the bar.
    m_skip->adjustSize();
    m_skip->move((width() - m_skip->width()) / 2, (height() - m_skip->height()) / 2);
}

void SurveyNavigationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Slides are stopped rather than finished, so the lines below set the final positions and
    // visibility directly.
    if (m_backSlide)
        m_backSlide->stop();
    if (m_nextSlide)
        m_nextSlide->stop();
    m_back->move(backPosition(m_backShown));
    m_back->setVisible(m_backShown);
    m_next->move(nextPosition(m_nextShown));
    m_next->setVisible(m_nextShown);
    placeSkip();
}

void SurveyNavigationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VLDSurveyColor::baseBackgroundColor());
    painter.setPen(VLDSurveyColor::baseSeparatorColor());
    // A separator along the bar's top edge.
    painter.drawLine(0, 0, width(), 0);
}

void SurveyNavigationView::onNextTapped()
{
    VLDCommonFeedbackManager::shared().mediumImpackFeedback();
    // Uses the stored title, so the choice still works while the spinner hides the text; any other
    // title counts as Complete.
    const auto &action = m_next->title() == nextTitle() ? delegate.didPressNextButton : delegate.didPressConfirmButton;
    if (action)
        action();
}

void SurveyNavigationView::onBackTapped()
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    if (delegate.didPressBackButton)
        delegate.didPressBackButton();
}

void SurveyNavigationView::onSkipTapped()
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    if (delegate.didPressSkipButton)
        delegate.didPressSkipButton();
}
