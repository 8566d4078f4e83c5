#pragma once

// Everything a host application needs: the facade and the public helpers.
#include "sdk/VLDCipher.h"
#include "sdk/VLDSDK.h"
#include "network/VLDDeployment.h"
#include "network/VLDPinger.h"
#include "tracking/VLDScreenModel.h"
#include "forum/VLDForumIdentity.h"
