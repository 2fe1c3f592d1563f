#pragma once

#include "OutlayerKit/crashreport/CrashReportClient.h"
#include "OutlayerKit/net/HTTPTransport.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace outlayer {

// The crash-report client: sends envelopes to the service from one background thread.
//
// Every event and log record passes its hook, is written to the report folder and is then posted;
// the file goes once the service has answered 2xx, or refused it for good (another 4xx). A file that
// could not be sent (no network, 429, 5xx, the process ended) waits for the next start, when the
// folder is sent oldest first, together with the fatal events made from crash markers. Breadcrumbs
// live in memory only. Without a usable report folder, envelopes are posted straight from memory.
class EnvelopeCrashReportClient final : public CrashReportClient {
public:
    struct Configuration {
        // Where reports wait: by default $XDG_DATA_HOME/Outlayer/reports.
        std::optional<std::filesystem::path> reportsDirectory;
        // By default libcurl through the process's shared session.
        std::shared_ptr<const HTTPTransport> transport;
        // Envelopes kept in the folder at most; the oldest go first.
        std::size_t maximumQueuedReports = 30;
    };

    // The process's client: made on first use, never destroyed, so that its thread and handlers
    // last as long as the process.
    static EnvelopeCrashReportClient& shared();

    EnvelopeCrashReportClient();
    explicit EnvelopeCrashReportClient(Configuration configuration);
    // Stops the thread (an envelope being posted stays queued) and puts back the handlers it holds.
    ~EnvelopeCrashReportClient() override;
    EnvelopeCrashReportClient(const EnvelopeCrashReportClient&) = delete;
    EnvelopeCrashReportClient& operator=(const EnvelopeCrashReportClient&) = delete;

    void start(const OptionsCallback& configure) override;
    bool isEnabled() const override;
    void configureScope(const ScopeCallback& configure) override;
    void addBreadcrumb(CrashReportBreadcrumb breadcrumb) override;
    void captureEvent(CrashReportEvent event) override;
    void log(CrashReportLevel level, std::string body, CrashReportAttributes attributes = {}) override;

    // Waits until what was handed over before the call, and what earlier runs left, has been
    // written and sent or given up. False when the time ran out first; true at once when off.
    bool flush(std::chrono::milliseconds timeout);

    // The report folder in use; nothing when off or when the folder could not be used.
    std::optional<std::filesystem::path> reportsDirectory() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace outlayer
