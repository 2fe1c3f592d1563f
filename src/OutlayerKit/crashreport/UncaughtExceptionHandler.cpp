#include "OutlayerKit/crashreport/UncaughtExceptionHandler.h"

#include "OutlayerKit/crashreport/FatalSignalMarker.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace outlayer::UncaughtExceptionHandler {

namespace {

std::mutex installMutex;
bool installed = false;
Reporter currentReporter;
std::terminate_handler previousHandler = nullptr;
std::atomic<bool> terminating{false};

Reporter reporter() {
    std::lock_guard lock(installMutex);
    return currentReporter;
}

[[noreturn]] void onTerminate() {
    if (!terminating.exchange(true) && std::current_exception()) {
        CrashReportException exception;
        const std::type_info* type = abi::__cxa_current_exception_type();
        exception.type = type ? demangledName(type->name()) : "unknown";
        exception.mechanism = "terminate";
        exception.handled = false;
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& error) {
            exception.value = error.what();
        } catch (...) {
        }
        exception.stackTrace = CrashReportStack::captureCurrentThread(1);
        if (const Reporter report = reporter()) {
            try {
                report(exception);
                FatalSignalMarker::skipNextAbort();
            } catch (...) {
            }
        }
    }
    std::terminate_handler previous = nullptr;
    {
        std::lock_guard lock(installMutex);
        previous = previousHandler;
    }
    if (previous) {
        previous();
    }
    std::abort();
}

}  // namespace

bool install(Reporter report) {
    std::lock_guard lock(installMutex);
    if (installed) {
        return false;
    }
    currentReporter = std::move(report);
    previousHandler = std::set_terminate(onTerminate);
    installed = true;
    return true;
}

void uninstall() {
    std::lock_guard lock(installMutex);
    if (!installed) {
        return;
    }
    std::set_terminate(previousHandler);
    previousHandler = nullptr;
    currentReporter = nullptr;
    installed = false;
}

std::string demangledName(const char* mangledName) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangledName);
}

}  // namespace outlayer::UncaughtExceptionHandler
