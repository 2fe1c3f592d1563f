#include "OutlayerKit/programs/ProgramDecoding.h"

#include "OutlayerKit/broker/BrokerJSON.h"
#include "OutlayerKit/json/JSONWriter.h"

#include <cmath>

namespace outlayer::ProgramInterpreter {

namespace {

using BrokerJSON::stringMember;

std::string textOf(const JSONValue& value) {
    const std::string* text = value.stringValue();
    return text != nullptr ? *text : std::string();
}

// Truncated toward zero. A number that is not finite or whose truncation does not fit 64 bits takes
// the default: clamping 1e30 iterations to the largest integer would defeat the bound it sets.
std::int64_t integerOr(const JSONValue* value, std::int64_t fallback) {
    const std::optional<double> number = value != nullptr ? value->numberValue() : std::nullopt;
    if (!number) {
        return fallback;
    }
    const double truncated = std::trunc(*number);
    if (!(truncated >= -0x1p63 && truncated < 0x1p63)) {
        return fallback;
    }
    return static_cast<std::int64_t>(truncated);
}

// An object's members as a string map; a member whose value is not a string maps to "".
std::map<std::string, std::string> stringMembers(const JSONValue* value) {
    std::map<std::string, std::string> result;
    const JSONObject* object = value != nullptr ? value->objectValue() : nullptr;
    if (object != nullptr) {
        for (const JSONMember& m : *object) {
            result.insert_or_assign(m.key, textOf(m.value));
        }
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> orderedStringMembers(const JSONValue* value) {
    std::vector<std::pair<std::string, std::string>> result;
    const JSONObject* object = value != nullptr ? value->objectValue() : nullptr;
    if (object != nullptr) {
        result.reserve(object->count());
        for (const JSONMember& m : *object) {
            result.emplace_back(m.key, textOf(m.value));
        }
    }
    return result;
}

const JSONValue::Array* arrayMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.member(key);
    return value != nullptr ? value->arrayValue() : nullptr;
}

ExtractRule decodeExtractRule(const JSONValue& rule) {
    return ExtractRule{stringMember(rule, "path").value_or(""), stringMember(rule, "as_binding").value_or(""),
                       stringMember(rule, "coerce")};
}

UntilPredicate decodePredicate(const JSONValue& predicate) {
    return UntilPredicate{stringMember(predicate, "binding").value_or(""), stringMember(predicate, "kind").value_or("")};
}

std::vector<UntilPredicate> decodeUntil(const JSONValue* until) {
    std::vector<UntilPredicate> result;
    const JSONValue* anyOf = until != nullptr ? until->member("any_of") : nullptr;
    const JSONValue::Array* predicates = anyOf != nullptr ? anyOf->arrayValue() : nullptr;
    if (predicates != nullptr) {
        result.reserve(predicates->size());
        for (const JSONValue& p : *predicates) {
            result.push_back(decodePredicate(p));
        }
    }
    return result;
}

std::vector<std::string> decodeStringArray(const JSONValue::Array* array) {
    std::vector<std::string> result;
    if (array != nullptr) {
        for (const JSONValue& element : *array) {
            if (const std::string* text = element.stringValue()) {
                result.push_back(*text);
            }
        }
    }
    return result;
}

void appendText(const JSONValue& value, std::string& out) {
    switch (value.kind()) {
    case JSONValue::Kind::boolean:
        out += *value.boolValue() ? "true" : "false";
        break;
    case JSONValue::Kind::number:
        out += jsonNumberText(*value.numberValue());
        break;
    case JSONValue::Kind::string:
        out += *value.stringValue();
        break;
    case JSONValue::Kind::array: {
        bool first = true;
        for (const JSONValue& element : *value.arrayValue()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendText(element, out);
        }
        break;
    }
    case JSONValue::Kind::object:
        out += "[object Object]";
        break;
    case JSONValue::Kind::null:
        break;
    }
}

}  // namespace

DecodedProgram decodeProgram(const JSONValue& document) {
    DecodedProgram program;
    if (document.objectValue() == nullptr) {
        return program;
    }
    program.bindings = stringMembers(document.member("bindings"));
    program.purpose = stringMember(document, "purpose").value_or("");
    if (const JSONValue::Array* steps = arrayMember(document, "steps")) {
        program.steps.reserve(steps->size());
        for (const JSONValue& step : *steps) {
            program.steps.push_back(decodeStep(step));
        }
    }
    return program;
}

ProgramStep decodeStep(const JSONValue& step) {
    if (step.objectValue() == nullptr) {
        return ProgramStep{UnsupportedStep{"undefined"}};
    }
    const JSONValue* requestMember = step.member("request");
    RequestTemplate request = decodeRequestTemplate(requestMember != nullptr ? *requestMember : JSONValue());
    std::vector<ExtractRule> extract;
    if (const JSONValue::Array* rules = arrayMember(step, "extract")) {
        extract.reserve(rules->size());
        for (const JSONValue& rule : *rules) {
            extract.push_back(decodeExtractRule(rule));
        }
    }
    const std::int64_t stopOnStatusGte = integerOr(step.member("stop_on_status_gte"), 400);

    const JSONValue* kind = step.member("kind");
    const std::string* kindText = kind != nullptr ? kind->stringValue() : nullptr;
    if (kindText != nullptr && *kindText == "request") {
        return ProgramStep{RequestStepSpec{std::move(request), std::move(extract), stopOnStatusGte}};
    }
    if (kindText != nullptr && *kindText == "poll") {
        PollStepSpec poll;
        poll.request = std::move(request);
        poll.extract = std::move(extract);
        poll.stopOnStatusGte = stopOnStatusGte;
        poll.until = decodeUntil(step.member("until"));
        poll.requireBindings = decodeStringArray(arrayMember(step, "require_bindings"));
        const JSONValue* deadline = step.member("deadline_ms");
        poll.deadlineMs = deadline != nullptr ? deadline->numberValue().value_or(90000) : 90000;
        poll.maxIterations = integerOr(step.member("max_iterations"), 64);
        return ProgramStep{std::move(poll)};
    }
    if (kindText != nullptr && *kindText == "for_each") {
        ForEachStepSpec forEach;
        forEach.over = stringMember(step, "over").value_or("");
        forEach.asBinding = stringMember(step, "as_binding").value_or("");
        if (const JSONValue::Array* nested = arrayMember(step, "steps")) {
            forEach.steps.reserve(nested->size());
            for (const JSONValue& s : *nested) {
                forEach.steps.push_back(decodeStep(s));
            }
        }
        forEach.maxItems = integerOr(step.member("max_items"), 50);
        return ProgramStep{std::move(forEach)};
    }
    if (kind == nullptr) {
        return ProgramStep{UnsupportedStep{"undefined"}};
    }
    // Unlike a bound value, a null kind reads as its own name.
    if (kind->isNull()) {
        return ProgramStep{UnsupportedStep{"null"}};
    }
    return ProgramStep{UnsupportedStep{stringify(*kind)}};
}

RequestTemplate decodeRequestTemplate(const JSONValue& request) {
    RequestTemplate result;
    if (request.objectValue() == nullptr) {
        return result;
    }
    result.host = stringMember(request, "host").value_or("");
    result.path = stringMember(request, "path").value_or("");
    result.method = stringMember(request, "method").value_or("GET");
    result.headers = stringMembers(request.member("headers"));
    result.query = orderedStringMembers(request.member("query"));
    result.body = stringMember(request, "body");
    result.purpose = stringMember(request, "purpose").value_or("");
    result.reqSig = stringMember(request, "req_sig");
    return result;
}

std::optional<std::string> firstUnsupportedStepKind(const std::vector<ProgramStep>& steps) {
    for (const ProgramStep& step : steps) {
        if (const auto* unsupported = std::get_if<UnsupportedStep>(&step.value)) {
            return unsupported->kind;
        }
        if (const auto* forEach = std::get_if<ForEachStepSpec>(&step.value)) {
            if (std::optional<std::string> nested = firstUnsupportedStepKind(forEach->steps)) {
                return nested;
            }
        }
    }
    return std::nullopt;
}

std::string stringify(const JSONValue& value) {
    std::string out;
    appendText(value, out);
    return out;
}

std::string stringify(const JSONValue* value) { return value != nullptr ? stringify(*value) : std::string(); }

}  // namespace outlayer::ProgramInterpreter
