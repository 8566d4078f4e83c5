#pragma once

#include "TestSupport.h"
#include "platform/VLDAccessibility.h"
#include "platform/VLDHaptics.h"

#include <QMainWindow>
#include <QPointer>

#include <vector>

namespace vld::test {

/** Haptics that remember what was played. */
class TestHaptics final : public VLDHaptics
{
public:
    enum class Played { Selection, Light, Soft, Medium, Rigid, Heavy };
    std::vector<Played> played;

    void selectionChanged() override { played.push_back(Played::Selection); }
    void impact(Impact style) override;
};

class TestAccessibility final : public VLDAccessibility
{
public:
    bool reducingTransparency = false;
    bool reduceTransparency() const override { return reducingTransparency; }
};

/** A host application's window: a title bar and a list of coloured rows, light or dark. */
class HostWindow final : public QMainWindow
{
public:
    HostWindow(const QSize &size, bool dark);
};

/**
 * A shown host window of 390 x 844 (a phone held upright) with the SDK's haptics and
 * accessibility replaced by observable ones, on an empty settings store.
 */
class UiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Replaces the window by one of `size`, light or dark. */
    void showWindow(const QSize &size, bool dark = false);
    /** Runs the event loop until fades and deferred deletions are over. */
    void settle();
    /** Stores the colour theme "vld_survey_color_theme". */
    static void storeTheme(const Json &theme);

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    TestAccessibility accessibility;
};

/** A label in the base text colour, word-wrapped. */
QWidget *textContent(const QString &text, int points = 16);

} // namespace vld::test
