#pragma once

#include <QColor>
#include <QString>

/**
 * The named colours every survey screen draws with. Each one can be replaced by the host
 * through the stored theme dictionary "vld_survey_color_theme" (colour name to "#RRGGBB");
 * without an entry it follows the light or dark appearance of the key window.
 */
class VLDSurveyColor
{
public:
    static QColor baseTextColor();
    static QColor base2TextColor();
    static QColor base3TextColor();
    static QColor baseBackgroundColor();
    static QColor base2BackgroundColor();
    static QColor base3BackgroundColor();
    static QColor baseIndigoColor();
    static QColor basePinkColor();
    static QColor baseTealColor();
    static QColor baseGreenColor();
    static QColor baseOrangeColor();
    static QColor baseYellowColor();
    static QColor basePurpleColor();
    static QColor baseRedColor();
    static QColor base2GrayColor();
    static QColor base3GrayColor();
    static QColor base4GrayColor();
    static QColor base5GrayColor();
    static QColor base6GrayColor();
    static QColor baseSeparatorColor();
    static QColor baseOpaqueSeparatorColor();

    /** The tint of links, selections and secondary buttons, readable on every background (4.5:1); not themable. */
    static QColor primaryColor();
    /** Text on a surface of the opposite appearance: black in dark mode, white otherwise; not themable. */
    static QColor reverseTextColor();
    /** The colour whose name is given ("baseGreenColor"), or an invalid colour for an unknown name. */
    static QColor colorFromString(const QString &name);
};
