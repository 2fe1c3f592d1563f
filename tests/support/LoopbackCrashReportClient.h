#pragma once

#include "OutlayerKit/crashreport/CrashReportClient.h"

#include <functional>
#include <utility>

namespace outlayer::test {

// Passes every call to another client, and lets it post to a receiver on this computer over plain
// http: the options the application sets are adjusted after its own callback ran.
class LoopbackCrashReportClient final : public CrashReportClient {
public:
    explicit LoopbackCrashReportClient(CrashReportClient& inner, OptionsCallback adjust = {})
        : inner_(inner), adjust_(std::move(adjust)) {}

    void start(const OptionsCallback& configure) override {
        inner_.start([&](CrashReportOptions& options) {
            configure(options);
            options.allowLoopbackHTTP = true;
            if (adjust_) {
                adjust_(options);
            }
        });
    }
    bool isEnabled() const override { return inner_.isEnabled(); }
    void configureScope(const ScopeCallback& configure) override { inner_.configureScope(configure); }
    void addBreadcrumb(CrashReportBreadcrumb breadcrumb) override { inner_.addBreadcrumb(std::move(breadcrumb)); }
    void captureEvent(CrashReportEvent event) override { inner_.captureEvent(std::move(event)); }
    void log(CrashReportLevel level, std::string body, CrashReportAttributes attributes = {}) override {
        inner_.log(level, std::move(body), std::move(attributes));
    }

private:
    CrashReportClient& inner_;
    OptionsCallback adjust_;
};

}  // namespace outlayer::test
