#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// What the records of an entry say about its plan, and the record of an entry that is skipped.
namespace outlayer::EntryRecords {

// U+2014, as the service's own sentences write it.
inline constexpr std::string_view emDash = "\xE2\x80\x94";

// The purpose of the plan's program, else of its first request; empty when neither has one.
std::string planPurpose(const std::optional<JSONValue>& plan);
// The plan's purpose, or `fallback` when it has none.
std::string purposeOr(const std::optional<JSONValue>& plan, std::string_view fallback);
// The URL of the plan's first request.
std::optional<std::string> firstRequestURL(const std::optional<JSONValue>& plan);
// The synthetic record of an entry that is skipped for `reason`: at the plan's first request URL
// (else "synthetic://" and the reason), for the plan's purpose (else the reason).
JSONValue skipRecord(const std::optional<JSONValue>& plan, std::string_view reason, std::string_view detail);

// The description of a failure for records and messages: the text of our own error types, which
// never carries a secret, a URL with a query or a body.
std::string errorDescription(const std::exception_ptr& error);

}  // namespace outlayer::EntryRecords
