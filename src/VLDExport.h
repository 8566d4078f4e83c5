#pragma once

#include <QtCore/qcompilerdetection.h>

// The library exports only what carries this mark (everything else is built hidden): the classes
// and functions a host application calls.
#define VLD_EXPORT Q_DECL_EXPORT
