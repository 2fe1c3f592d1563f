#pragma once

// HueSlots keeps its map in a member named `slots`, which Qt's keyword macro would rewrite in any
// file that has seen a Qt header. Application code includes it through here. The meta-object
// compiler, which reads `slots` as a keyword whatever the macros say, never needs the type.
#ifndef Q_MOC_RUN
#pragma push_macro("slots")
#undef slots
#include "OutlayerKit/dashboard/HueSlots.h"
#pragma pop_macro("slots")
#endif
