#include "OutlayerKit/crashreport/BreadcrumbRing.h"

namespace outlayer {

void BreadcrumbRing::add(CrashReportBreadcrumb breadcrumb) {
    if (capacity_ == 0) {
        return;
    }
    if (breadcrumbs_.size() == capacity_) {
        breadcrumbs_.pop_front();
    }
    breadcrumbs_.push_back(std::move(breadcrumb));
}

std::vector<CrashReportBreadcrumb> BreadcrumbRing::snapshot() const {
    return {breadcrumbs_.begin(), breadcrumbs_.end()};
}

}  // namespace outlayer
