#pragma once

#include "OutlayerKit/broker/BrokerTarget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace outlayer {

// One provider request of a program, before the bindings are filled in.
struct RequestTemplate {
    // Never substituted.
    std::string host;
    // Appended to the host as it stands; placeholders are filled with safe values only.
    std::string path;
    std::string method = "GET";
    // Sent as given; the signer lays the credential headers over them later.
    BrokerHeaders headers;
    // In the order of the program text; placeholders in values only, never in names.
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<std::string> body;
    std::string purpose;
    std::optional<std::string> reqSig;

    friend bool operator==(const RequestTemplate&, const RequestTemplate&) = default;
};

// Takes one value out of a JSON response and binds it.
struct ExtractRule {
    // "."-separated member names; empty means the whole document.
    std::string path;
    std::string asBinding;
    // "string_list" binds a list, "bool" a yes/no value; anything else binds the value's text.
    std::optional<std::string> coerce;

    friend bool operator==(const ExtractRule&, const ExtractRule&) = default;
};

// One condition under which a poll keeps asking.
struct UntilPredicate {
    std::string binding;
    // "falsey" tests for a falsey binding; every other text tests for a truthy one.
    std::string kind;

    friend bool operator==(const UntilPredicate&, const UntilPredicate&) = default;
};

struct RequestStepSpec {
    RequestTemplate request;
    std::vector<ExtractRule> extract;
    // A response status at or above this ends the program.
    std::int64_t stopOnStatusGte = 400;

    friend bool operator==(const RequestStepSpec&, const RequestStepSpec&) = default;
};

struct PollStepSpec {
    RequestTemplate request;
    std::vector<ExtractRule> extract;
    std::int64_t stopOnStatusGte = 400;
    // The poll repeats while at least one of these holds.
    std::vector<UntilPredicate> until;
    // Value bindings that must be present and non-empty before every request.
    std::vector<std::string> requireBindings;
    // Milliseconds of the run context's clock.
    double deadlineMs = 90000;
    std::int64_t maxIterations = 64;

    friend bool operator==(const PollStepSpec&, const PollStepSpec&) = default;
};

struct ProgramStep;

struct ForEachStepSpec {
    // A list binding; never looked up among the value bindings.
    std::string over;
    // The value binding that holds the current item inside the nested steps.
    std::string asBinding;
    std::vector<ProgramStep> steps;
    // Longer lists are refused before any item runs.
    std::int64_t maxItems = 50;

    friend bool operator==(const ForEachStepSpec&, const ForEachStepSpec&);
};

// A step of a kind this client does not run, with the text of that kind.
struct UnsupportedStep {
    std::string kind;

    friend bool operator==(const UnsupportedStep&, const UnsupportedStep&) = default;
};

// One step of a provider program.
struct ProgramStep {
    enum class Kind : unsigned char { request, poll, forEach, unsupported };
    // The alternatives stand in the order of `Kind`.
    using Value = std::variant<RequestStepSpec, PollStepSpec, ForEachStepSpec, UnsupportedStep>;

    Value value;

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }

    friend bool operator==(const ProgramStep&, const ProgramStep&) = default;
};

inline bool operator==(const ForEachStepSpec& a, const ForEachStepSpec& b) {
    return a.over == b.over && a.asBinding == b.asBinding && a.steps == b.steps && a.maxItems == b.maxItems;
}

}  // namespace outlayer
