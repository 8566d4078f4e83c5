#include "VLDCaptureDevices.h"

#include "VLDCamera.h"
#include "VLDMicrophone.h"
#include "VLDSpeechRecognizer.h"

namespace {

struct Devices
{
    VLDMicrophone *microphone = nullptr;
    VLDCamera *camera = nullptr;
    VLDSpeechRecognizer *speechRecognizer = nullptr;
};

Devices &installed()
{
    static Devices devices;
    return devices;
}

} // namespace

// The desktop devices are QObjects that live as long as the application: never deleted, so that
// no Qt Multimedia object is torn down after the application object is gone.
VLDMicrophone &VLDCaptureDevices::microphone()
{
    if (installed().microphone)
        return *installed().microphone;
    static VLDDesktopMicrophone *desktop = new VLDDesktopMicrophone;
    return *desktop;
}

VLDCamera &VLDCaptureDevices::camera()
{
    if (installed().camera)
        return *installed().camera;
    static VLDDesktopCamera *desktop = new VLDDesktopCamera;
    return *desktop;
}

VLDSpeechRecognizer &VLDCaptureDevices::speechRecognizer()
{
    if (installed().speechRecognizer)
        return *installed().speechRecognizer;
    static VLDDesktopSpeechRecognizer *desktop = new VLDDesktopSpeechRecognizer;
    return *desktop;
}

void VLDCaptureDevices::setMicrophone(VLDMicrophone *microphone)
{
    installed().microphone = microphone;
}

void VLDCaptureDevices::setCamera(VLDCamera *camera)
{
    installed().camera = camera;
}

void VLDCaptureDevices::setSpeechRecognizer(VLDSpeechRecognizer *recognizer)
{
    installed().speechRecognizer = recognizer;
}
