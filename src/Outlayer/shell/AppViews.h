#pragma once

#include "Outlayer/shell/AppDelegate.h"

namespace outlayer {

// The application's real views for the two hosts: the popover's root view with the service list,
// the all-services and the service pages plugged in, and the settings form over the application's
// operations.
AppDelegate::Views applicationViews();

}  // namespace outlayer
