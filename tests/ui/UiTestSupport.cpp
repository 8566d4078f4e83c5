/*
 * Support code for the UI tests. TestHaptics records each played impact as its matching Played
 * value, and HostWindow builds a host-like window: a bold title and six coloured product rows in a
 * scroll area, with a light or dark palette. UiTest::SetUp empties QSettings, installs the test
 * haptics and accessibility on VLDPlatform, and shows a 390 x 844 window. TearDown dismisses any
 * popup and settles before it destroys the window, and only then clears the platform hooks.
 * settle() polls until no opacity effect is left under the window, flushing deferred deletions on
 * each poll.
 */
#include "UiTestSupport.h"

#include "platform/VLDPlatform.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDSurveyColor.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

namespace vld::test {

// Each Impact maps to the Played value of the same name. Translating a feedback call into a style
// happens in the caller, not here.
void TestHaptics::impact(Impact style)
{
    switch (style) {
    case Impact::Light: played.push_back(Played::Light); break;
    case Impact::Soft: played.push_back(Played::Soft); break;
    case Impact::Medium: played.push_back(Played::Medium); break;
    case Impact::Rigid: played.push_back(Played::Rigid); break;
    case Impact::Heavy: played.push_back(Played::Heavy); break;
    }
}

// The palette sets window, window text, base and text colours, so dark hosts get white text on
// near-black.
HostWindow::HostWindow(const QSize &size, bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x12, 0x12, 0x14) : QColor(0xFA, 0xFA, 0xFA));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, dark ? QColor(0x1C, 0x1C, 0x1E) : Qt::white);
    palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    auto *screen = new QWidget;
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(16, 24, 16, 16);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Shop"));
    QFont font = title->font();
    font.setPixelSize(30);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    // Six colours give six rows, labelled "Product 1 - in stock" to "Product 6 - in stock" by the
    // pre-incremented index.
    const QColor colors[] = {QColor(0xE8, 0x4F, 0x3D), QColor(0x69, 0xC3, 0x66), QColor(0x57, 0x5A, 0xCF),
                             QColor(0xEF, 0x99, 0x36), QColor(0x7A, 0xC6, 0xF5), QColor(0xA1, 0x5C, 0xD7)};
    int index = 0;
    for (const QColor &color : colors) {
        auto *row = new QLabel(QStringLiteral("Product %1 - in stock").arg(++index));
        // A minimum height of 64 per row, with the title and spacing, makes the list taller than a
        // short landscape window.
        row->setMinimumHeight(64);
        row->setAutoFillBackground(true);
        QPalette rowPalette = row->palette();
        rowPalette.setColor(QPalette::Window, color);
        rowPalette.setColor(QPalette::WindowText, Qt::white);
        row->setPalette(rowPalette);
        row->setIndent(12);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    // A list scrolls, so the window can be as short as a phone on its side.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are hidden, so no bar takes room from the content width.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(screen);
    setCentralWidget(scroll);
    resize(size);
}

void UiTest::SetUp()
{
    // Clearing and syncing the settings store keeps values stored by one test, such as a colour
    // theme, from reaching the next.
    QSettings settings;
    settings.clear();
    settings.sync();
    VLDPlatform::setHaptics(&haptics);
    VLDPlatform::setAccessibility(&accessibility);
    showWindow(QSize(390, 844));
}

void UiTest::TearDown()
{
    // Popups are dismissed and their fades run out while the window still exists.
    VLDPopupManager::dismissPopupView();
    settle();
    // The window goes before the hooks are cleared, so widgets destroyed with it can still reach
    // the test haptics and accessibility.
    window.reset();
    VLDPlatform::setHaptics(nullptr);
    VLDPlatform::setAccessibility(nullptr);
}

void UiTest::showWindow(const QSize &size, bool dark)
{
    // The old window is destroyed before the new one is made, so at most one host window exists.
    window.reset();
    window = std::make_unique<HostWindow>(size, dark);
    window->show();
    window->activateWindow();
    waitUntil([&] { return window->isVisible(); });
}

void UiTest::settle()
{
    // A fade ends by dropping its effect (fade in) or deleting its view (fade out).
    waitUntil([&] {
        // Views faded out by deleteLater are deleted on each poll, so their effects stop being
        // found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // With no window there is nothing to wait for.
        return !window || window->findChildren<QGraphicsOpacityEffect *>().isEmpty();
    });
    drainEvents();
    // Deletions posted while the remaining events were drained are flushed as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void UiTest::storeTheme(const Json &theme)
{
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::colorTheme), theme);
}

QWidget *textContent(const QString &text, int points)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // The size is set through vld::ui::setPointSize in points, 16 unless given.
    vld::ui::setPointSize(label, points);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VLDSurveyColor::baseTextColor());
    label->setPalette(palette);
    return label;
}

} // namespace vld::test
