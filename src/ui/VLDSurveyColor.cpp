/*
 * Resolves each named survey colour in two steps. First it takes the dark or light default from
 * kPalette, chosen by the current appearance, then the host theme's entry of the same name through
 * themedColor, which wins when present. Every accessor is a name lookup, so a new colour needs a
 * table row and an accessor whose string matches it. primaryColor and reverseTextColor skip both
 * table and theme and depend on the appearance alone.
 */
#include "VLDSurveyColor.h"

#include "VLDSurveyUIUtilities.h"

#include <cstring>

namespace {

// One palette row: the theme key plus default hex text for the dark and light appearance.
struct NamedColor
{
    const char *name;
    const char *dark;
    const char *light;
};

// Defaults per appearance; the theme can replace each of them by name. The greys and the red are
// dark enough (light) or light enough (dark) for WCAG AA: secondary text (base2Gray) 4.5:1 and
// control outlines (base3Gray) 3:1 on the backgrounds they are drawn on, white text on the red.
constexpr NamedColor kPalette[] = {
    {"baseTextColor", "#FFFFFF", "#000000"},
    {"base2TextColor", "#EBEBF4", "#3C3C42"},
    {"base3TextColor", "#EBEBF4", "#3C3C42"},
    {"baseBackgroundColor", "#000000", "#FFFFFF"},
    {"base2BackgroundColor", "#1C1C1E", "#F2F2F7"},
    {"base3BackgroundColor", "#2C2C2E", "#FFFFFF"},
    {"baseIndigoColor", "#5D60DE", "#575ACF"},
    {"basePinkColor", "#E84D62", "#E84659"},
    {"baseTealColor", "#83D0FB", "#7AC6F5"},
    {"baseGreenColor", "#6CCC67", "#69C366"},
    {"baseOrangeColor", "#F0A33B", "#EF9936"},
    {"baseYellowColor", "#F8D649", "#F6CD45"},
    {"basePurpleColor", "#B065EA", "#A15CD7"},
    {"baseRedColor", "#D93A2B", "#D93A2B"},
    {"base2GrayColor", "#98989D", "#6E6E73"},
    {"base3GrayColor", "#757579", "#848489"},
    {"base4GrayColor", "#3A3A3C", "#D1D1D6"},
    {"base5GrayColor", "#2C2C2E", "#E5E5EA"},
    {"base6GrayColor", "#1C1C1E", "#F2F2F7"},
    {"baseSeparatorColor", "#545458", "#F2F2F7"},
    {"baseOpaqueSeparatorColor", "#38383A", "#C6C6C8"},
};

// A linear strcmp scan over the table; an unknown name yields nullptr.
const NamedColor *findNamed(const char *name)
{
    for (const NamedColor &entry : kPalette) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

QColor resolve(const NamedColor &entry)
{
    // The appearance is read on every call, so a switch between light and dark shows at the next
    // lookup.
    const QColor fallback(QLatin1String(VLDSurveyUIUtilities::isDarkMode() ? entry.dark : entry.light));
    // The palette name doubles as the theme key.
    return VLDSurveyUIUtilities::themedColor(entry.name, fallback);
}

QColor named(const char *name)
{
    // Expects a name present in kPalette; each accessor below passes the name of its own row.
    return resolve(*findNamed(name));
}

} // namespace

QColor VLDSurveyColor::baseTextColor() { return named("baseTextColor"); }
QColor VLDSurveyColor::base2TextColor() { return named("base2TextColor"); }
QColor VLDSurveyColor::base3TextColor() { return named("base3TextColor"); }
QColor VLDSurveyColor::baseBackgroundColor() { return named("baseBackgroundColor"); }
QColor VLDSurveyColor::base2BackgroundColor() { return named("base2BackgroundColor"); }
QColor VLDSurveyColor::base3BackgroundColor() { return named("base3BackgroundColor"); }
QColor VLDSurveyColor::baseIndigoColor() { return named("baseIndigoColor"); }
QColor VLDSurveyColor::basePinkColor() { return named("basePinkColor"); }
QColor VLDSurveyColor::baseTealColor() { return named("baseTealColor"); }
QColor VLDSurveyColor::baseGreenColor() { return named("baseGreenColor"); }
QColor VLDSurveyColor::baseOrangeColor() { return named("baseOrangeColor"); }
QColor VLDSurveyColor::baseYellowColor() { return named("baseYellowColor"); }
QColor VLDSurveyColor::basePurpleColor() { return named("basePurpleColor"); }
QColor VLDSurveyColor::baseRedColor() { return named("baseRedColor"); }
QColor VLDSurveyColor::base2GrayColor() { return named("base2GrayColor"); }
QColor VLDSurveyColor::base3GrayColor() { return named("base3GrayColor"); }
QColor VLDSurveyColor::base4GrayColor() { return named("base4GrayColor"); }
QColor VLDSurveyColor::base5GrayColor() { return named("base5GrayColor"); }
QColor VLDSurveyColor::base6GrayColor() { return named("base6GrayColor"); }
QColor VLDSurveyColor::baseSeparatorColor() { return named("baseSeparatorColor"); }
QColor VLDSurveyColor::baseOpaqueSeparatorColor() { return named("baseOpaqueSeparatorColor"); }

QColor VLDSurveyColor::primaryColor()
{
    // Fixed per appearance and never passed through themedColor.
    return QColor(QLatin1String(VLDSurveyUIUtilities::isDarkMode() ? "#409CFF" : "#0066CC"));
}

QColor VLDSurveyColor::reverseTextColor()
{
    return VLDSurveyUIUtilities::isDarkMode() ? QColor(Qt::black) : QColor(Qt::white);
}

QColor VLDSurveyColor::colorFromString(const QString &name)
{
    // Converted to Latin-1 to compare against the table's char strings.
    const QByteArray latin = name.toLatin1();
    // Table names are tried first, then the two fixed colours; any other name gives an invalid
    // QColor.
    if (const NamedColor *entry = findNamed(latin.constData()))
        return resolve(*entry);
    if (name == QLatin1String("primaryColor"))
        return primaryColor();
    if (name == QLatin1String("reverseTextColor"))
        return reverseTextColor();
    return {};
}
