#pragma once

#include <QColor>

class QAbstractScrollArea;
class QProgressBar;
class QSlider;
class QPushButton;
class QToolButton;
class QWidget;

/**
 * The SDK's visual language in one place: the sizes every screen shares and its one primary and
 * one secondary button. Colours come from the survey palette (VLDSurveyColor and the themed
 * colours of VLDSurveyUIUtilities), so a host's theme still wins where it names a colour.
 */
namespace vld::ui::style {

/** Widest a screen's content grows: on a window wider than a phone it stays a centred column. */
inline constexpr int kReadableWidth = 540;
/** The same for a table of answers (the grid), which needs the width of a phone held sideways. */
inline constexpr int kWideTableWidth = 900;
/** Corner radius of buttons, cards and fields. */
inline constexpr int kCornerRadius = 12;
/** Text size (design points) and weight of every button title. */
inline constexpr int kButtonPoints = 16;
inline constexpr int kButtonWeight = 600;

/**
 * The primary action: white title on the themed button fill (4.5:1 or better with the defaults),
 * greyed while disabled, with a focus ring the keyboard can see.
 */
void makePrimaryButton(QPushButton *button);
/** A secondary action: the fill's colour as title and outline on a transparent ground. */
void makeSecondaryButton(QPushButton *button);

/**
 * The one close control: a grey cross in a circle, 3:1 or better on light and dark grounds, with
 * the focus ring of the buttons and its name for assistive technology.
 */
QToolButton *makeCloseButton(int iconSide = 26);

/**
 * The one text field look, for line and text edits alike: the raised card colour inside a
 * 3:1 outline with the corner radius, the outline in the tint and thicker while it has the focus.
 */
void makeTextField(QWidget *field);

/** A thin, rounded progress bar: the tint on the grey of a track, visible on light and dark cards. */
void makeProgressBar(QProgressBar *bar);

/**
 * The one slider look: a thin grey track, the tint up to the handle once `answered` (before that a
 * filled part would read as a value given), a white round handle of `handleSide` pixels with the
 * focus ring while the keyboard is on it.
 */
void makeSlider(QSlider *slider, bool answered, int handleSide);

/**
 * Paints the one card on `card` (call from its paintEvent): `fill` in a rounded rectangle of its
 * size, with a hairline in `outline` when that is a valid colour.
 */
void paintCard(QWidget *card, const QColor &fill, const QColor &outline = QColor(), qreal radius = kCornerRadius);

/** Thin, rounded scroll bars without arrow buttons, the same on every platform style. */
void useThinScrollBars(QAbstractScrollArea *area);

/** The room on either side of a centred column of `column` in a width of `width` (none when narrower). */
int columnInset(int width, int column = kReadableWidth);

/**
 * Keeps what `screen`'s layout holds to a centred column of `width`: on a wider screen the
 * layout's side margins grow by the difference. Call once the layout is set.
 */
void keepReadableColumn(QWidget *screen, int width = kReadableWidth);

/** WCAG 2.1 contrast ratio of two opaque colours, from 1 (same luminance) to 21 (black on white). */
double contrastRatio(const QColor &first, const QColor &second);

} // namespace vld::ui::style
