#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/programs/ProgramStep.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// A program document as the interpreter runs it.
struct DecodedProgram {
    std::map<std::string, std::string> bindings;
    std::vector<ProgramStep> steps;
    std::string purpose;

    friend bool operator==(const DecodedProgram&, const DecodedProgram&) = default;
};

// Decoding is total: every JSON value becomes some program, malformed members take their defaults,
// and a step this client cannot run becomes an unsupported step. Nothing here throws but
// std::bad_alloc.
namespace ProgramInterpreter {

DecodedProgram decodeProgram(const JSONValue& document);

ProgramStep decodeStep(const JSONValue& step);

// Handed JSON null when the step has no "request" member.
RequestTemplate decodeRequestTemplate(const JSONValue& request);

// The kind of the first unsupported step, nested for-each steps searched in place.
std::optional<std::string> firstUnsupportedStepKind(const std::vector<ProgramStep>& steps);

// The text a value binds as, by ECMAScript's String() of the value, except that null gives "".
std::string stringify(const JSONValue& value);
// No value (a path that leads nowhere) gives "".
std::string stringify(const JSONValue* value);

}  // namespace ProgramInterpreter

}  // namespace outlayer
