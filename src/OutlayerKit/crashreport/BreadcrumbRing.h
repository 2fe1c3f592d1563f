#pragma once

#include "OutlayerKit/crashreport/CrashReportBreadcrumb.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace outlayer {

// The last `capacity` breadcrumbs, oldest first. Not locked: its owner guards it.
class BreadcrumbRing {
public:
    explicit BreadcrumbRing(std::size_t capacity = 100) : capacity_(capacity) {}

    std::size_t capacity() const noexcept { return capacity_; }
    void add(CrashReportBreadcrumb breadcrumb);
    std::vector<CrashReportBreadcrumb> snapshot() const;

private:
    std::size_t capacity_;
    std::deque<CrashReportBreadcrumb> breadcrumbs_;
};

}  // namespace outlayer
