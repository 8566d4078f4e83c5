#pragma once

class VLDAccessibility;
class VLDAppLifecycle;
class VLDBackgroundTasks;
class VLDClock;
class VLDDeviceInfo;
class VLDHaptics;
class VLDLocationService;
class VLDNetworkReachability;
class VLDStoreReview;

/**
 * The services the SDK takes from its platform. Each has a desktop implementation created on
 * first use; a test (or an unusual host) installs its own with the setters. The SDK does not
 * take ownership of installed services; passing nullptr restores the desktop one.
 */
class VLDPlatform
{
public:
    static VLDClock &clock();
    static VLDAppLifecycle &lifecycle();
    static VLDBackgroundTasks &backgroundTasks();
    static VLDDeviceInfo &deviceInfo();
    static VLDHaptics &haptics();
    static VLDAccessibility &accessibility();
    static VLDStoreReview &storeReview();
    static VLDLocationService &locationService();
    static VLDNetworkReachability &reachability();

    static void setClock(VLDClock *clock);
    static void setLifecycle(VLDAppLifecycle *lifecycle);
    static void setBackgroundTasks(VLDBackgroundTasks *tasks);
    static void setDeviceInfo(VLDDeviceInfo *info);
    static void setHaptics(VLDHaptics *haptics);
    static void setAccessibility(VLDAccessibility *accessibility);
    static void setStoreReview(VLDStoreReview *review);
    static void setLocationService(VLDLocationService *service);
    static void setReachability(VLDNetworkReachability *reachability);

    /** How long the desktop's quit waits, at most, for work still held (sends on their way). */
    static void setQuitWaitMs(int ms);
};
