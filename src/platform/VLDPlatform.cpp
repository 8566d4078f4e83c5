/*
 * Each accessor returns the installed service when a setter has given one, and otherwise a desktop
 * default made on its first call. Several defaults are allocated with new and never deleted, so
 * they are not torn down at static destruction. Setters keep a raw pointer only: the caller keeps
 * the service alive while installed, and nullptr falls back to the default.
 */
#include "VLDPlatform.h"

#include "VLDAccessibility.h"
#include "VLDAppLifecycle.h"
#include "VLDBackgroundTasks.h"
#include "VLDClock.h"
#include "VLDDeviceInfo.h"
#include "VLDHaptics.h"
#include "VLDLocationService.h"
#include "VLDNetworkReachability.h"
#include "VLDStoreReview.h"

namespace {

// All null until a setter runs.
struct Services
{
    VLDClock *clock = nullptr;
    VLDAppLifecycle *lifecycle = nullptr;
    VLDBackgroundTasks *backgroundTasks = nullptr;
    VLDDeviceInfo *deviceInfo = nullptr;
    VLDHaptics *haptics = nullptr;
    VLDAccessibility *accessibility = nullptr;
    VLDStoreReview *storeReview = nullptr;
    VLDLocationService *locationService = nullptr;
    VLDNetworkReachability *reachability = nullptr;
};

Services &installed()
{
    static Services services;
    return services;
}

} // namespace

VLDClock &VLDPlatform::clock()
{
    // The static default is built on the first call even while another clock is installed.
    static VLDSystemClock system;
    return installed().clock ? *installed().clock : system;
}

VLDAppLifecycle &VLDPlatform::lifecycle()
{
    // Likewise, the desktop lifecycle is created on the first call whatever is installed.
    static VLDDesktopAppLifecycle *desktop = new VLDDesktopAppLifecycle;
    return installed().lifecycle ? *installed().lifecycle : *desktop;
}

namespace {
VLDDesktopBackgroundTasks &desktopBackgroundTasks()
{
    // The lifecycle is created first so that its quit handling runs before the tasks' quit wait.
    VLDPlatform::lifecycle();
    static VLDDesktopBackgroundTasks *desktop = new VLDDesktopBackgroundTasks;
    return *desktop;
}
} // namespace

VLDBackgroundTasks &VLDPlatform::backgroundTasks()
{
    // With a service installed the desktop tasks are not made here, but setQuitWaitMs still makes
    // them.
    return installed().backgroundTasks ? *installed().backgroundTasks : desktopBackgroundTasks();
}

void VLDPlatform::setQuitWaitMs(int ms)
{
    // Always configures the desktop tasks, creating them and the lifecycle before them, even while
    // other tasks are installed.
    desktopBackgroundTasks().setQuitWaitMs(ms);
}

VLDDeviceInfo &VLDPlatform::deviceInfo()
{
    static VLDDesktopDeviceInfo desktop;
    return installed().deviceInfo ? *installed().deviceInfo : desktop;
}

VLDHaptics &VLDPlatform::haptics()
{
    static VLDDesktopHaptics desktop;
    return installed().haptics ? *installed().haptics : desktop;
}

VLDAccessibility &VLDPlatform::accessibility()
{
    static VLDDesktopAccessibility desktop;
    return installed().accessibility ? *installed().accessibility : desktop;
}

VLDStoreReview &VLDPlatform::storeReview()
{
    static VLDDesktopStoreReview desktop;
    return installed().storeReview ? *installed().storeReview : desktop;
}

VLDLocationService &VLDPlatform::locationService()
{
    static VLDDesktopLocationService *desktop = new VLDDesktopLocationService;
    return installed().locationService ? *installed().locationService : *desktop;
}

VLDNetworkReachability &VLDPlatform::reachability()
{
    // Its constructor loads the QNetworkInformation backend, so this happens on the first call.
    static VLDDesktopNetworkReachability *desktop = new VLDDesktopNetworkReachability;
    return installed().reachability ? *installed().reachability : *desktop;
}

// The pointer is stored as given; the platform does not own it.
void VLDPlatform::setClock(VLDClock *clock) { installed().clock = clock; }
void VLDPlatform::setLifecycle(VLDAppLifecycle *lifecycle) { installed().lifecycle = lifecycle; }
void VLDPlatform::setBackgroundTasks(VLDBackgroundTasks *tasks) { installed().backgroundTasks = tasks; }
void VLDPlatform::setDeviceInfo(VLDDeviceInfo *info) { installed().deviceInfo = info; }
void VLDPlatform::setHaptics(VLDHaptics *haptics) { installed().haptics = haptics; }
void VLDPlatform::setAccessibility(VLDAccessibility *accessibility) { installed().accessibility = accessibility; }
void VLDPlatform::setStoreReview(VLDStoreReview *review) { installed().storeReview = review; }
void VLDPlatform::setLocationService(VLDLocationService *service) { installed().locationService = service; }
void VLDPlatform::setReachability(VLDNetworkReachability *reachability) { installed().reachability = reachability; }
