// The survey palette: theme entries by name, defaults per appearance, and hex colour texts.
#include "UiTestSupport.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

using namespace vld::test;

namespace {

using PaletteTest = UiTest;

TEST_F(PaletteTest, ThemeEntryReplacesTheNamedColourEverywhere)
{
    // The theme entry uses the colour's own name as its key, so both the accessor and the lookup
    // by name return the override.
    storeTheme({{"baseGreenColor", "#FF0000"}});
    EXPECT_EQ(VLDSurveyColor::baseGreenColor(), QColor(255, 0, 0));
    EXPECT_EQ(VLDSurveyColor::colorFromString(QStringLiteral("baseGreenColor")), QColor(255, 0, 0));
    // D93A2B is the light default for red, and it is unaffected by the green entry.
    EXPECT_EQ(VLDSurveyColor::baseRedColor(), QColor(0xD9, 0x3A, 0x2B)) << "other colours keep their defaults";
}

TEST_F(PaletteTest, EmptyOrNonTextEntriesFallBackToTheDefault)
{
    // An empty string, a number and a null are all ignored, so each of the three colours keeps its
    // light default.
    storeTheme({{"baseGreenColor", ""}, {"baseRedColor", 255}, {"base2TextColor", nullptr}});
    EXPECT_EQ(VLDSurveyColor::baseGreenColor(), QColor(0x69, 0xC3, 0x66));
    EXPECT_EQ(VLDSurveyColor::baseRedColor(), QColor(0xD9, 0x3A, 0x2B));
    EXPECT_EQ(VLDSurveyColor::base2TextColor(), QColor(0x3C, 0x3C, 0x42));
}

TEST_F(PaletteTest, BareSixDigitValueIsThatColour)
{
    // A value without the leading "#" is still read as six hex digits.
    storeTheme({{"baseGreenColor", "FF0000"}});
    EXPECT_EQ(VLDSurveyColor::baseGreenColor(), QColor(0xFF, 0x00, 0x00));
}

TEST_F(PaletteTest, HexColourTexts)
{
    const struct
    {
        const char *text;
        QColor color;
    } cases[] = {
        {"#ff8000", QColor(255, 128, 0)},
        {"#FF8000", QColor(255, 128, 0)},
        {"", QColor(0, 0, 0)},
        {"#", QColor(0, 0, 0)},
        {"#zz", QColor(0, 0, 0)},
        {"#12zz", QColor(0, 0, 0x12)},       // reading stops at the first non-hex character
        {"#12345678", QColor(0x34, 0x56, 0x78)}, // more than six digits keep the low 24 bits
        {"0x00FF00", QColor(0, 0, 0)},        // "x" stops the scan after the skipped "0"
        {"00FF80", QColor(0, 0xFF, 0x80)},    // six bare digits are the colour itself
        {"0FF80", QColor(0, 0xFF, 0x80)},        // any other bare text still starts after its first character
    };
    // Each text is converted from Latin-1. The parsed number fills red from bits 16 to 23, green
    // from 8 to 15 and blue from 0 to 7, which is why a short value such as 0x12 lands in blue.
    // The text is streamed into the failure message so a failing case names itself.
    for (const auto &hexCase : cases)
        EXPECT_EQ(VLDSurveyUIUtilities::colorFromHexString(QString::fromLatin1(hexCase.text)), hexCase.color) << hexCase.text;
}

TEST_F(PaletteTest, DefaultsFollowTheWindowsAppearance)
{
    // The fixture starts in the light appearance, and isDarkMode reports false until a dark window
    // is shown.
    EXPECT_FALSE(VLDSurveyUIUtilities::isDarkMode());
    EXPECT_EQ(VLDSurveyColor::baseBackgroundColor(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(VLDSurveyColor::base2BackgroundColor(), QColor(0xF2, 0xF2, 0xF7));
    EXPECT_EQ(VLDSurveyColor::baseOpaqueSeparatorColor(), QColor(0xC6, 0xC6, 0xC8));
    EXPECT_EQ(VLDSurveyColor::baseTextColor(), QColor(Qt::black));
    EXPECT_EQ(VLDSurveyColor::reverseTextColor(), QColor(Qt::white));
    // In light mode the utilities' background is the same as the palette's base2 background, not
    // its base background.
    EXPECT_EQ(VLDSurveyUIUtilities::baseBackgroundColor(), QColor(0xF2, 0xF2, 0xF7));
    EXPECT_EQ(VLDSurveyUIUtilities::systemBackgroundColor(), QColor(Qt::white));

    // Showing the window again with the dark flag switches the appearance that every accessor
    // below reads.
    showWindow(QSize(390, 844), true);
    EXPECT_TRUE(VLDSurveyUIUtilities::isDarkMode());
    EXPECT_EQ(VLDSurveyColor::baseBackgroundColor(), QColor(0, 0, 0));
    EXPECT_EQ(VLDSurveyColor::base2BackgroundColor(), QColor(0x1C, 0x1C, 0x1E));
    // Green has its own dark value, 6CCC67, which differs from the light 69C366.
    EXPECT_EQ(VLDSurveyColor::baseGreenColor(), QColor(0x6C, 0xCC, 0x67));
    EXPECT_EQ(VLDSurveyColor::baseTextColor(), QColor(Qt::white));
    EXPECT_EQ(VLDSurveyColor::reverseTextColor(), QColor(Qt::black));
    EXPECT_EQ(VLDSurveyUIUtilities::systemBackgroundColor(), QColor(Qt::black));
}

TEST_F(PaletteTest, EveryNamedColourIsThemableByItsName)
{
    const char *names[] = {"baseTextColor", "base2TextColor", "base3TextColor", "baseBackgroundColor", "base2BackgroundColor",
                           "base3BackgroundColor", "baseIndigoColor", "basePinkColor", "baseTealColor", "baseGreenColor",
                           "baseOrangeColor", "baseYellowColor", "basePurpleColor", "baseRedColor", "base2GrayColor",
                           "base3GrayColor", "base4GrayColor", "base5GrayColor", "base6GrayColor", "baseSeparatorColor",
                           "baseOpaqueSeparatorColor"};
    // One theme object maps all 21 names to #010203, so any name the lookup does not honour shows
    // up as a failure naming it.
    Json theme = Json::object();
    for (const char *name : names)
        theme[name] = "#010203";
    storeTheme(theme);
    for (const char *name : names)
        EXPECT_EQ(VLDSurveyColor::colorFromString(QString::fromLatin1(name)), QColor(1, 2, 3)) << name;
}

TEST_F(PaletteTest, UtilityColoursAndUnthemableOnes)
{
    // Four entries are stored, but only the first two, the button fill and the inverted text, are
    // themable.
    storeTheme({{"buttonFillColor", "#112233"}, {"invertTextColor", "#445566"}, {"primaryColor", "#000000"},
                {"systemBackgroundColor", "#000000"}});
    EXPECT_EQ(VLDSurveyUIUtilities::buttonFillColor(), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(VLDSurveyUIUtilities::invertTextColor(), QColor(0x44, 0x55, 0x66));
    // The primary colour stays 0066CC even though the theme sets #000000 for it.
    EXPECT_EQ(VLDSurveyColor::primaryColor(), QColor(0x00, 0x66, 0xCC));
    // The system background likewise ignores its theme entry and stays white in light mode.
    EXPECT_EQ(VLDSurveyUIUtilities::systemBackgroundColor(), QColor(Qt::white));
    // An unknown name gives an invalid QColor rather than a fallback colour.
    EXPECT_FALSE(VLDSurveyColor::colorFromString(QStringLiteral("noSuchColor")).isValid());
    // Looking up primaryColor by name returns the same fixed value as the accessor.
    EXPECT_EQ(VLDSurveyColor::colorFromString(QStringLiteral("primaryColor")), QColor(0x00, 0x66, 0xCC));
}

// Every text and control colour pair the screens draw, in both appearances, against WCAG 2.1 AA:
// 4.5:1 for text, 3:1 for control outlines and selections.
TEST_F(PaletteTest, TextAndControlColourPairsPassWcagAa)
{
    using Color = QColor (*)();
    // Each row holds the usage label, two colour accessors and the minimum ratio. The accessors
    // are stored as functions, not as colours, so every pass reads the palette of the appearance
    // currently shown.
    const struct
    {
        const char *use;
        // A plain function pointer also accepts the capture-less lambda that supplies fixed white
        // for the record button title.
        Color foreground;
        Color background;
        double minimum;
    } pairs[] = {
        {"text on a page", VLDSurveyColor::baseTextColor, VLDSurveyColor::baseBackgroundColor, 4.5},
        {"text on a card", VLDSurveyColor::baseTextColor, VLDSurveyColor::base2BackgroundColor, 4.5},
        {"text on a raised card", VLDSurveyColor::baseTextColor, VLDSurveyColor::base3BackgroundColor, 4.5},
        {"text on the survey ground", VLDSurveyUIUtilities::baseTextColor, VLDSurveyUIUtilities::baseBackgroundColor, 4.5},
        {"secondary text on a page", VLDSurveyColor::base2TextColor, VLDSurveyColor::baseBackgroundColor, 4.5},
        {"secondary text on a card", VLDSurveyColor::base2TextColor, VLDSurveyColor::base2BackgroundColor, 4.5},
        {"helper text on a page", VLDSurveyColor::base2GrayColor, VLDSurveyColor::baseBackgroundColor, 4.5},
        {"helper text on a card", VLDSurveyColor::base2GrayColor, VLDSurveyColor::base2BackgroundColor, 4.5},
        {"helper text on a raised card", VLDSurveyColor::base2GrayColor, VLDSurveyColor::base3BackgroundColor, 4.5},
        {"helper text on the survey ground", VLDSurveyColor::base2GrayColor, VLDSurveyUIUtilities::baseBackgroundColor, 4.5},
        {"link and tint on a page", VLDSurveyColor::primaryColor, VLDSurveyColor::baseBackgroundColor, 4.5},
        {"link and tint on a card", VLDSurveyColor::primaryColor, VLDSurveyColor::base2BackgroundColor, 4.5},
        {"link and tint on a raised card", VLDSurveyColor::primaryColor, VLDSurveyColor::base3BackgroundColor, 4.5},
        {"primary button title", VLDSurveyUIUtilities::invertTextColor, VLDSurveyUIUtilities::buttonFillColor, 4.5},
        {"primary button on a page", VLDSurveyUIUtilities::buttonFillColor, VLDSurveyColor::baseBackgroundColor, 3.0},
        {"control outline on a page", VLDSurveyColor::base3GrayColor, VLDSurveyColor::baseBackgroundColor, 3.0},
        {"control outline on a card", VLDSurveyColor::base3GrayColor, VLDSurveyColor::base2BackgroundColor, 3.0},
        {"control outline on the survey ground", VLDSurveyColor::base3GrayColor, VLDSurveyUIUtilities::baseBackgroundColor, 3.0},
        {"radio and check outline on a card", VLDSurveyColor::base2GrayColor, VLDSurveyColor::base2BackgroundColor, 3.0},
        {"progress on its track", VLDSurveyColor::primaryColor, VLDSurveyColor::base4GrayColor, 3.0},
        {"warning text on a page", VLDSurveyColor::baseRedColor, VLDSurveyColor::baseBackgroundColor, 4.5},
        {"record button title", [] { return QColor(Qt::white); }, VLDSurveyColor::baseRedColor, 4.5},
    };
    // Both appearances are checked in one run, and each pass switches the window before any colour
    // is read.
    for (const bool dark : {false, true}) {
        showWindow(QSize(390, 844), dark);
        // If the switch did not take effect, every ratio would be measured against the wrong
        // palette, so the test stops here.
        ASSERT_EQ(VLDSurveyUIUtilities::isDarkMode(), dark);
        // All failing pairs are collected so that one run reports every one of them, not just the
        // first.
        QStringList failing;
        for (const auto &pair : pairs) {
            const double ratio = vld::ui::style::contrastRatio(pair.foreground(), pair.background());
            // The comparison is strict, so a pair whose ratio equals the minimum exactly passes.
            if (ratio < pair.minimum)
                failing << QStringLiteral("%1 (%2 on %3): %4:1").arg(QLatin1String(pair.use), pair.foreground().name(),
                                                                     pair.background().name()).arg(ratio, 0, 'f', 2);
        }
        // The prefix tells which appearance the failing list belongs to.
        EXPECT_TRUE(failing.isEmpty()) << (dark ? "dark: " : "light: ") << failing.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(PaletteTest, ContrastRatioMatchesWcagReferenceValues)
{
    // Black on white is the maximum ratio of 21, from (1 + 0.05) / (0 + 0.05). Identical colours
    // give the minimum of 1.
    EXPECT_NEAR(vld::ui::style::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(vld::ui::style::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Grey 777777 on white comes out at about 4.48, just under the 4.5 text threshold used above.
    EXPECT_NEAR(vld::ui::style::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

} // namespace
