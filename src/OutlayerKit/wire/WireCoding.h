#pragma once

// Typed decoding and encoding of the service's JSON answers (and of the cache that keeps them).
//
// Every wire type T is a plain aggregate (every field defaulted, so designated initializers may leave
// optional fields out) with
//     static T decode(const JSONValue& value);   // throws DecodingError
//     JSONValue encode() const;                  // throws EncodingError
// Most list their members once, as a function over a coder and the value,
//     constexpr auto cardFields = [](auto& coder, auto& card) {
//         coder.required("provider_id", card.providerID);         // std::string
//         coder.optional("days", card.days);                      // std::optional<std::int64_t>
//         coder.defaulted("kind", card.kind, "provider");         // missing or null gives "provider"
//     };
//     Card Card::decode(const JSONValue& json) { return decodeFields<Card>(json, cardFields); }
//     JSONValue Card::encode() const { return encodeFields(*this, cardFields); }
// so that both directions use the same keys; KeyedDecoder and KeyedEncoder serve the few types that
// need more. The generic entry points:
//     decodeValue<T>(value)   T: a wire type, std::string, bool, double, an integer type, an enumeration
//                             with RawValues, JSONValue, std::vector<U> or std::map<std::string, U>
//     encodeValue(value)      the same types
//     decodeJSON<T>(bytes)    parses the bytes, then decodeValue<T>
//     encodeJSON(value)       encodeValue, then the compact text
//
// The rules, the same for every type:
// - A required member that is missing fails with keyNotFound; a null one with valueNotFound.
//   An optional member that is missing or null is absent; a defaulted one takes its default.
//   A present member of the wrong JSON kind fails in all three cases (typeMismatch): nothing converts,
//   the number 1 is not a flag and the text "1" not a number.
// - Integers must be finite whole numbers within the integer type's range, else dataCorrupted.
//   Amounts (double) take any number.
// - Enumerations are read from their exact raw text; any other text is dataCorrupted.
// - Lists and maps fail as a whole at their first bad element; no element is skipped.
// - JSONValue members are free-form and taken as they are.
// - The error's coding path runs from the decoded document's root to the failure, as typed components:
//   wire keys, list positions and the keys of maps (dynamic keys).
// - decodeJSON: text that is not JSON fails as a DecodingError of kind dataCorrupted with an empty
//   path (the parser's fixed message as its description), never as JSONParseError. A typed answer thus
//   fails with one error type whatever is wrong with it, as typed decoders usually report it; callers
//   that want free-form JSON parse with parseJSON and see JSONParseError.
// - Encoding writes the same keys, leaves absent optional members out (never null) and writes decoded
//   defaults as values. A non-finite number, or an integer that a JSON number (a double) cannot hold
//   exactly, throws EncodingError instead of writing text that would not read back equal.

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/DecodingError.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace outlayer {

// The raw texts of an enumeration, in case order. Specialise with
//     static constexpr std::array<std::pair<E, std::string_view>, N> table{...};
template <typename E>
struct RawValues;

template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires { RawValues<E>::table; };

// The case whose raw text is exactly `text` (case-sensitive); none for any other text.
template <RawValueEnum E>
std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [value, raw] : RawValues<E>::table) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

template <RawValueEnum E>
std::string_view rawValue(E value) {
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if (candidate == value) {
            return raw;
        }
    }
    return {};
}

template <typename T>
concept WireType = requires(const JSONValue& json, const T& value) {
    { T::decode(json) } -> std::same_as<T>;
    { value.encode() } -> std::same_as<JSONValue>;
};

// How one type is read and written; specialised below for every supported type.
template <typename T>
struct WireCoder;

template <typename T>
T decodeValue(const JSONValue& value) {
    return WireCoder<T>::decode(value);
}

template <typename T>
JSONValue encodeValue(const T& value) {
    return WireCoder<T>::encode(value);
}

namespace wire_detail {

[[noreturn]] void throwTypeMismatch(std::string_view expected, const JSONValue& found);
[[noreturn]] void throwValueNotFound(std::string_view expected);
[[noreturn]] void throwDataCorrupted(std::string description);

const std::string& stringOf(const JSONValue& value);
bool boolOf(const JSONValue& value);
double numberOf(const JSONValue& value);
// A whole number in [lowest, limit); throws otherwise.
double wholeNumberOf(const JSONValue& value, double lowest, double limit);
const JSONValue::Array& arrayOf(const JSONValue& value);
const JSONObject& objectOf(const JSONValue& value);

JSONValue encodeNumber(double number);
JSONValue encodeFreeForm(const JSONValue& value);
[[noreturn]] void throwInexactInteger();

JSONValue parseForDecoding(std::string_view bytes);

}  // namespace wire_detail

template <>
struct WireCoder<std::string> {
    static std::string decode(const JSONValue& value) { return wire_detail::stringOf(value); }
    static JSONValue encode(const std::string& value) { return JSONValue(value); }
};

template <>
struct WireCoder<bool> {
    static bool decode(const JSONValue& value) { return wire_detail::boolOf(value); }
    static JSONValue encode(bool value) { return JSONValue(value); }
};

template <>
struct WireCoder<double> {
    static double decode(const JSONValue& value) { return wire_detail::numberOf(value); }
    static JSONValue encode(double value) { return wire_detail::encodeNumber(value); }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct WireCoder<T> {
    // Both bounds are powers of two and so exact as doubles.
    static constexpr double limit = static_cast<double>(std::uint64_t{1} << (std::numeric_limits<T>::digits - 1)) * 2.0;
    static constexpr double lowest = std::is_signed_v<T> ? -limit : 0.0;

    static T decode(const JSONValue& value) {
        return static_cast<T>(wire_detail::wholeNumberOf(value, lowest, limit));
    }
    static JSONValue encode(T value) {
        const auto number = static_cast<double>(value);
        if (!(number < limit) || static_cast<T>(number) != value) {
            wire_detail::throwInexactInteger();
        }
        return JSONValue(number);
    }
};

template <RawValueEnum E>
struct WireCoder<E> {
    static E decode(const JSONValue& value) {
        if (const auto decoded = fromRawValue<E>(wire_detail::stringOf(value))) {
            return *decoded;
        }
        wire_detail::throwDataCorrupted("not one of the enumeration's texts");
    }
    static JSONValue encode(E value) { return JSONValue(rawValue(value)); }
};

template <>
struct WireCoder<JSONValue> {
    static JSONValue decode(const JSONValue& value) { return value; }
    static JSONValue encode(const JSONValue& value) { return wire_detail::encodeFreeForm(value); }
};

template <WireType T>
struct WireCoder<T> {
    static T decode(const JSONValue& value) { return T::decode(value); }
    static JSONValue encode(const T& value) { return value.encode(); }
};

template <typename U>
struct WireCoder<std::vector<U>> {
    static std::vector<U> decode(const JSONValue& value) {
        const JSONValue::Array& elements = wire_detail::arrayOf(value);
        std::vector<U> result;
        result.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            try {
                result.push_back(decodeValue<U>(elements[i]));
            } catch (const DecodingError& error) {
                throw error.prefixed(CodingPathComponent::index(i));
            }
        }
        return result;
    }
    static JSONValue encode(const std::vector<U>& values) {
        JSONValue::Array elements;
        elements.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            try {
                elements.push_back(encodeValue<U>(values[i]));
            } catch (const EncodingError& error) {
                throw error.prefixed(CodingPathComponent::index(i));
            }
        }
        return JSONValue(std::move(elements));
    }
};

template <typename U>
struct WireCoder<std::map<std::string, U>> {
    static std::map<std::string, U> decode(const JSONValue& value) {
        std::map<std::string, U> result;
        for (const JSONMember& member : wire_detail::objectOf(value)) {
            try {
                result.emplace(member.key, decodeValue<U>(member.value));
            } catch (const DecodingError& error) {
                throw error.prefixed(CodingPathComponent::dynamicKey(member.key));
            }
        }
        return result;
    }
    static JSONValue encode(const std::map<std::string, U>& values) {
        JSONObject object;
        for (const auto& [key, entry] : values) {
            try {
                object.set(key, encodeValue<U>(entry));
            } catch (const EncodingError& error) {
                throw error.prefixed(CodingPathComponent::dynamicKey(key));
            }
        }
        return JSONValue(std::move(object));
    }
};

// Reads the members of one JSON object; every failure it reports carries the member's wire key.
class KeyedDecoder {
public:
    // Throws valueNotFound for null and typeMismatch for anything but an object.
    explicit KeyedDecoder(const JSONValue& value);

    template <typename T>
    T required(std::string_view key) const {
        const JSONValue* member = object_->get(key);
        if (member == nullptr) {
            throwKeyNotFound(key);
        }
        if (member->isNull()) {
            throwNullMember(key);
        }
        return decodeMember<T>(key, *member);
    }

    // Missing or null gives none.
    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const JSONValue* member = object_->get(key);
        if (member == nullptr || member->isNull()) {
            return std::nullopt;
        }
        return decodeMember<T>(key, *member);
    }

    // Missing or null gives the fallback.
    template <typename T>
    T defaulted(std::string_view key, T fallback) const {
        if (auto value = optional<T>(key)) {
            return std::move(*value);
        }
        return fallback;
    }

private:
    template <typename T>
    static T decodeMember(std::string_view key, const JSONValue& member) {
        try {
            return decodeValue<T>(member);
        } catch (const DecodingError& error) {
            throw error.prefixed(CodingPathComponent::key(key));
        }
    }
    [[noreturn]] static void throwKeyNotFound(std::string_view key);
    [[noreturn]] static void throwNullMember(std::string_view key);

    const JSONObject* object_;
};

// Builds one JSON object; every failure it reports carries the member's wire key.
class KeyedEncoder {
public:
    template <typename T>
    void encode(std::string_view key, const T& value) {
        try {
            object_.set(key, encodeValue<T>(value));
        } catch (const EncodingError& error) {
            throw error.prefixed(CodingPathComponent::key(key));
        }
    }

    // An absent value writes no key at all.
    template <typename T>
    void encodeIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) {
            encode(key, *value);
        }
    }

    JSONValue finish() && { return JSONValue(std::move(object_)); }

private:
    JSONObject object_;
};

// The two coders handed to a field list.
class FieldDecoder {
public:
    explicit FieldDecoder(const KeyedDecoder& decoder) : decoder_(decoder) {}

    template <typename T>
    void required(std::string_view key, T& field) const {
        field = decoder_.required<T>(key);
    }
    template <typename T>
    void optional(std::string_view key, std::optional<T>& field) const {
        field = decoder_.optional<T>(key);
    }
    template <typename T, typename D>
    void defaulted(std::string_view key, T& field, D&& fallback) const {
        field = decoder_.defaulted<T>(key, T(std::forward<D>(fallback)));
    }

private:
    const KeyedDecoder& decoder_;
};

class FieldEncoder {
public:
    explicit FieldEncoder(KeyedEncoder& encoder) : encoder_(encoder) {}

    template <typename T>
    void required(std::string_view key, const T& field) const {
        encoder_.encode(key, field);
    }
    template <typename T>
    void optional(std::string_view key, const std::optional<T>& field) const {
        encoder_.encodeIfPresent(key, field);
    }
    // A decoded default is written out like any other value.
    template <typename T, typename D>
    void defaulted(std::string_view key, const T& field, D&&) const {
        encoder_.encode(key, field);
    }

private:
    KeyedEncoder& encoder_;
};

template <typename T, typename Fields>
T decodeFields(const JSONValue& json, const Fields& fields) {
    const KeyedDecoder decoder(json);
    const FieldDecoder coder(decoder);
    T value{};
    fields(coder, value);
    return value;
}

template <typename T, typename Fields>
JSONValue encodeFields(const T& value, const Fields& fields) {
    KeyedEncoder encoder;
    const FieldEncoder coder(encoder);
    fields(coder, value);
    return std::move(encoder).finish();
}

template <typename T>
T decodeJSON(std::string_view bytes) {
    return decodeValue<T>(wire_detail::parseForDecoding(bytes));
}

template <typename T>
std::string encodeJSON(const T& value) {
    return encodeValue<T>(value).serialized();
}

}  // namespace outlayer
