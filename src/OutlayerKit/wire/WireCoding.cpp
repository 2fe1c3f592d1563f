#include "OutlayerKit/wire/WireCoding.h"

#include "OutlayerKit/json/JSONParser.h"

#include <cmath>

namespace outlayer {

namespace wire_detail {

namespace {

std::string_view kindPhrase(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean: return "a boolean";
        case JSONValue::Kind::number: return "a number";
        case JSONValue::Kind::string: return "a string";
        case JSONValue::Kind::array: return "an array";
        case JSONValue::Kind::object: return "an object";
        case JSONValue::Kind::null: return "null";
    }
    return "a value";
}

// Checks a value of the right kind, turning null into valueNotFound and any other kind into
// typeMismatch.
template <typename Accessor>
auto require(const JSONValue& value, std::string_view expected, Accessor accessor) {
    if (const auto found = accessor(value)) {
        return found;
    }
    if (value.isNull()) {
        throwValueNotFound(expected);
    }
    throwTypeMismatch(expected, value);
}

}  // namespace

void throwTypeMismatch(std::string_view expected, const JSONValue& found) {
    std::string description = "expected ";
    description += expected;
    description += " but found ";
    description += kindPhrase(found);
    throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::move(description));
}

void throwValueNotFound(std::string_view expected) {
    throw DecodingError(DecodingError::Kind::valueNotFound, {}, "expected " + std::string(expected) + " but found null");
}

void throwDataCorrupted(std::string description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, {}, std::move(description));
}

const std::string& stringOf(const JSONValue& value) {
    return *require(value, "a string", [](const JSONValue& v) { return v.stringValue(); });
}

bool boolOf(const JSONValue& value) {
    return *require(value, "a boolean", [](const JSONValue& v) { return v.boolValue(); });
}

double numberOf(const JSONValue& value) {
    return *require(value, "a number", [](const JSONValue& v) { return v.numberValue(); });
}

double wholeNumberOf(const JSONValue& value, double lowest, double limit) {
    const double number = *require(value, "an integer", [](const JSONValue& v) { return v.numberValue(); });
    if (!std::isfinite(number) || std::trunc(number) != number) {
        throwDataCorrupted("the number is not a whole number");
    }
    if (number < lowest || number >= limit) {
        throwDataCorrupted("the number does not fit the integer type");
    }
    return number;
}

const JSONValue::Array& arrayOf(const JSONValue& value) {
    return *require(value, "an array", [](const JSONValue& v) { return v.arrayValue(); });
}

const JSONObject& objectOf(const JSONValue& value) {
    return *require(value, "an object", [](const JSONValue& v) { return v.objectValue(); });
}

JSONValue encodeNumber(double number) {
    if (!std::isfinite(number)) {
        throw EncodingError({}, "a number that is not finite has no JSON form");
    }
    return JSONValue(number);
}

// Free-form values are written as they are, but a non-finite number inside one would come out as
// null; the walk is iterative because such values may nest deeply.
JSONValue encodeFreeForm(const JSONValue& value) {
    std::vector<const JSONValue*> pending{&value};
    while (!pending.empty()) {
        const JSONValue* current = pending.back();
        pending.pop_back();
        if (const auto number = current->numberValue(); number && !std::isfinite(*number)) {
            throw EncodingError({}, "a number that is not finite has no JSON form");
        }
        if (const auto* elements = current->arrayValue()) {
            for (const JSONValue& element : *elements) {
                pending.push_back(&element);
            }
        } else if (const auto* object = current->objectValue()) {
            for (const JSONMember& member : *object) {
                pending.push_back(&member.value);
            }
        }
    }
    return value;
}

void throwInexactInteger() {
    throw EncodingError({}, "the integer has no exact JSON number");
}

JSONValue parseForDecoding(std::string_view bytes) {
    try {
        return parseJSON(bytes);
    } catch (const JSONParseError& error) {
        throwDataCorrupted(std::string("the data is not valid JSON: ") + error.what());
    }
}

}  // namespace wire_detail

KeyedDecoder::KeyedDecoder(const JSONValue& value) : object_(&wire_detail::objectOf(value)) {}

void KeyedDecoder::throwKeyNotFound(std::string_view key) {
    throw DecodingError(DecodingError::Kind::keyNotFound, {}, "the required key is missing",
                        CodingPathComponent::key(key));
}

void KeyedDecoder::throwNullMember(std::string_view key) {
    throw DecodingError(DecodingError::Kind::valueNotFound, {CodingPathComponent::key(key)},
                        "found null where a value is required");
}

}  // namespace outlayer
