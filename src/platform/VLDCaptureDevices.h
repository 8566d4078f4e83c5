#pragma once

class VLDCamera;
class VLDMicrophone;
class VLDSpeechRecognizer;

/**
 * The recording devices the SDK takes from its platform, kept apart from VLDPlatform so that
 * only the screens that record link the media libraries. Each has a desktop implementation
 * created on first use; a test (or a host with devices of its own) installs its own with the
 * setters. The SDK does not take ownership of installed services; nullptr restores the desktop one.
 */
class VLDCaptureDevices
{
public:
    static VLDMicrophone &microphone();
    static VLDCamera &camera();
    static VLDSpeechRecognizer &speechRecognizer();

    static void setMicrophone(VLDMicrophone *microphone);
    static void setCamera(VLDCamera *camera);
    static void setSpeechRecognizer(VLDSpeechRecognizer *recognizer);
};
