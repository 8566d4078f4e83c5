#pragma once

// Everything a host application needs: the facade and the public helpers.
#include "forum/VLDForumIdentity.h"
#include "network/VLDPinger.h"
#include "sdk/VLDCipher.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDK.h"
#include "tracking/VLDScreenModel.h"
