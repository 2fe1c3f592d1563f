#pragma once

#include "OutlayerKit/crashreport/CrashReportAttribute.h"

#include <map>
#include <set>
#include <string>

namespace outlayer {

// What goes with every later report: tags on events, attributes on structured log records.
// A configure callback gets a copy of the current scope; the client keeps the keys it set.
class CrashReportScope {
public:
    void setTag(const std::string& key, std::string value);
    void setAttribute(const std::string& key, CrashReportAttribute value);

    const std::map<std::string, std::string>& tags() const noexcept { return tags_; }
    const CrashReportAttributes& attributes() const noexcept { return attributes_; }

    // Takes over every key that `changes` set since it was copied; others stay as they are here.
    void merge(const CrashReportScope& changes);
    // Forgets which keys were set, for a copy handed to a callback.
    CrashReportScope unchangedCopy() const;

private:
    std::map<std::string, std::string> tags_;
    CrashReportAttributes attributes_;
    std::set<std::string> setTags_;
    std::set<std::string> setAttributes_;
};

}  // namespace outlayer
