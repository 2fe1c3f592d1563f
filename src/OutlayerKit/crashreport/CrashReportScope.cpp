/*
 * Keeps tags and attributes along with the keys set on this object, so a callback's copy can be
 * merged back key by key.
 */
#include "OutlayerKit/crashreport/CrashReportScope.h"

namespace outlayer {

void CrashReportScope::setTag(const std::string& key, std::string value) {
    tags_[key] = std::move(value);
    setTags_.insert(key);
}

void CrashReportScope::setAttribute(const std::string& key, CrashReportAttribute value) {
    attributes_[key] = std::move(value);
    setAttributes_.insert(key);
}

void CrashReportScope::merge(const CrashReportScope& changes) {
    for (const std::string& key : changes.setTags_) {
        // .at cannot fail here, because setTag stored every key in setTags_ into tags_.
        tags_[key] = changes.tags_.at(key);
    }
    for (const std::string& key : changes.setAttributes_) {
        attributes_[key] = changes.attributes_.at(key);
    }
}

CrashReportScope CrashReportScope::unchangedCopy() const {
    // The copy starts with empty set-key records, so its later sets are exactly what merge takes
    // over.
    CrashReportScope copy;
    copy.tags_ = tags_;
    copy.attributes_ = attributes_;
    return copy;
}

}  // namespace outlayer
