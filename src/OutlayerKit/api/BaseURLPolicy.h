#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outlayer::BaseURLPolicy {

// Nothing when the text (trimmed) may be used as the service's base URL; otherwise one sentence
// saying why not. Only https, or plain http to this machine; no user information, query or
// fragment (a base URL with them would swallow every path joined to it).
std::optional<std::string> validationError(std::string_view text);

// The host of the text as a URL, with ":" and the port when one is named; nothing when the text
// does not parse or names no host.
std::optional<std::string> host(std::string_view text);

// Whether the text, trimmed, is exactly the default.
bool isDefault(std::string_view text, std::string_view defaultURL);

// Whether a host name means this machine: localhost, ::1 or 127.x.y.z in plain decimal.
bool isLoopbackHost(std::string_view host);

// The text without white space and line breaks at either end.
std::string trimmed(std::string_view text);

}  // namespace outlayer::BaseURLPolicy
