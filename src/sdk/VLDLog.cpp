/*
 * Defines the SDK's six logging categories, each showing only warnings and above until logging
 * rules enable more.
 */
#include "VLDLog.h"

Q_LOGGING_CATEGORY(lcTasks, "vld.tasks", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTracking, "vld.tracking", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "vld.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConsent, "vld.consent", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "vld.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDevice, "vld.device", QtWarningMsg)
