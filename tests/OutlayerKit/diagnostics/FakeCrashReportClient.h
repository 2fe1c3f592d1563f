/*
 * A crash-report client that only records what it is sent. Constructing one installs it as the
 * process's client through detail::setCrashReportClientForTesting, and destroying it installs
 * nullptr, so it must be created before the code under test runs. start runs the callback on fresh
 * options and keeps them, and isEnabled is true from then on. configureScope gives the callback an
 * unchangedCopy of the scope and merges the result back. Breadcrumbs, events and log records are
 * appended to the public vectors for tests to read.
 */
#pragma once

#include "OutlayerKit/crashreport/CrashReportClient.h"
#include "OutlayerKit/crashreport/CrashReportLogRecord.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"

#include <optional>
#include <vector>

namespace outlayer::test {

// Keeps every call, started or not, and stands in for the process's client while it lives.
class FakeCrashReportClient final : public CrashReportClient {
public:
    FakeCrashReportClient() { detail::setCrashReportClientForTesting(this); }
    ~FakeCrashReportClient() override { detail::setCrashReportClientForTesting(nullptr); }
    // Copying is deleted because a copy's destructor would also set the process's client to
    // nullptr while this object is still installed.
    FakeCrashReportClient(const FakeCrashReportClient&) = delete;
    FakeCrashReportClient& operator=(const FakeCrashReportClient&) = delete;

    void start(const OptionsCallback& configure) override {
        ++startCalls;
        CrashReportOptions options;
        configure(options);
        startedWith = std::move(options);
    }
    bool isEnabled() const override { return startedWith.has_value(); }
    void configureScope(const ScopeCallback& configure) override {
        CrashReportScope changes = scope.unchangedCopy();
        configure(changes);
        scope.merge(changes);
    }
    void addBreadcrumb(CrashReportBreadcrumb breadcrumb) override { breadcrumbs.push_back(std::move(breadcrumb)); }
    void captureEvent(CrashReportEvent event) override { events.push_back(std::move(event)); }
    void log(CrashReportLevel level, std::string body, CrashReportAttributes attributes = {}) override {
        // The fourth field of each record is always std::nullopt here; the tests compare only
        // level, body and attributes.
        records.push_back(CrashReportLogRecord{level, std::move(body), std::move(attributes), std::nullopt});
    }

    int startCalls = 0;
    std::optional<CrashReportOptions> startedWith;
    CrashReportScope scope;
    std::vector<CrashReportBreadcrumb> breadcrumbs;
    std::vector<CrashReportEvent> events;
    std::vector<CrashReportLogRecord> records;
};

}  // namespace outlayer::test
