#pragma once

#include "OutlayerKit/crashreport/CrashReportEvent.h"

#include <functional>

// An exception that nothing caught reaches std::terminate; the handler installed here reports it
// before the process ends the way it would have ended without it.
namespace outlayer::UncaughtExceptionHandler {

// Gets the exception (type name, its message when it has one, the throwing thread's stack) on the
// thread that is ending the process. It must not throw; what it throws is ignored.
using Reporter = std::function<void(const CrashReportException&)>;

// Installs the terminate handler. False, and nothing changes, when one is installed already.
bool install(Reporter reporter);
// Puts back the handler that was there before.
void uninstall();

// The readable name of a type from its mangled name.
std::string demangledName(const char* mangledName);

}  // namespace outlayer::UncaughtExceptionHandler
