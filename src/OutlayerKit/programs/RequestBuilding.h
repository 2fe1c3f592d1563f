#pragma once

#include "OutlayerKit/broker/BrokerConcreteRequest.h"
#include "OutlayerKit/programs/ProgramStep.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer::ProgramInterpreter {

// The request of a template with the value bindings filled into its path and query values: an
// "https://" URL of the host as it stands, the filled path and the form-encoded query pairs whose
// values are not empty; method, headers, body, purpose and signature unchanged. Nothing when a path
// placeholder was filled with a value that is not safe.
std::optional<BrokerConcreteRequest> buildConcreteRequest(const RequestTemplate& request,
                                                          const std::map<std::string, std::string>& values);

// Whether a value taken from provider data may enter a URL path: only ASCII letters, digits, ".",
// "_" and "-", and never "..". The empty text is safe.
bool isSafeValue(std::string_view text) noexcept;

// The path with every "{name}" placeholder filled from the value bindings (an unbound name gives
// ""), or nothing when a filled-in value is not safe or the path holds a placeholder and does not
// begin with "/". A path without placeholders is not checked.
std::optional<std::string> substitutePath(std::string_view path, const std::map<std::string, std::string>& values);

// The same filling for a query value, without the safety check (the value is form-encoded later).
std::string substituteQueryValue(std::string_view value, const std::map<std::string, std::string>& values);

// application/x-www-form-urlencoded bytes: unreserved bytes stay, a space becomes "+", every other
// byte becomes "%XX" with upper-case hex digits.
std::string formEncode(std::string_view text);

}  // namespace outlayer::ProgramInterpreter
