#pragma once

#include <QLoggingCategory>

// What the SDK decides and why, off by default (warnings only): QT_LOGGING_RULES="vld.*.info=true"
// or VLDSDK::setDebugMode(true) turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcTasks)    ///< vld.tasks: which task shows, and which gate held one back
Q_DECLARE_LOGGING_CATEGORY(lcTracking) ///< vld.tracking: screens found, logged and photographed
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)  ///< vld.network: calls that failed and why
Q_DECLARE_LOGGING_CATEGORY(lcConsent)  ///< vld.consent: choices made and what they held back
Q_DECLARE_LOGGING_CATEGORY(lcSession)  ///< vld.session: the start-up banner, sessions opened and the backend's answer
Q_DECLARE_LOGGING_CATEGORY(lcDevice)   ///< vld.device: storage and other facts of the device
