#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace outlayer {

class JSONValue;
struct JSONMember;

// The parser's error: one message and nothing else (no position).
class JSONParseError : public std::runtime_error {
public:
    explicit JSONParseError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    friend bool operator==(const JSONParseError& a, const JSONParseError& b) {
        return std::string_view(a.what()) == std::string_view(b.what());
    }
};

// An object whose members keep the order in which their keys were first added.
// Keys are unique under canonical equivalence; every lookup is a linear scan.
class JSONObject {
public:
    using const_iterator = std::vector<JSONMember>::const_iterator;

    JSONObject() noexcept;
    // A literal list of pairs, applied in order: a repeated key keeps its first place and last value.
    JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> literal);
    // One pair per dictionary entry, in the dictionary's own (unspecified) order.
    explicit JSONObject(const std::unordered_map<std::string, JSONValue>& dictionary);
    JSONObject(const JSONObject&);
    JSONObject(JSONObject&&) noexcept;
    JSONObject& operator=(const JSONObject&);
    JSONObject& operator=(JSONObject&&) noexcept;
    ~JSONObject();

    // The value of the pair whose key equals `key`, or null when there is none.
    const JSONValue* get(std::string_view key) const;
    JSONValue* get(std::string_view key);

    // Replaces the value of a present key in place (its place and stored key text stay),
    // or appends the pair at the end.
    void set(std::string_view key, JSONValue value);
    // Removes every pair with that key; nothing changes when it is absent.
    void remove(std::string_view key);
    // Removes the first pair with that key and returns its value.
    std::optional<JSONValue> removeValue(std::string_view key);

    std::size_t count() const noexcept;
    bool isEmpty() const noexcept;
    std::vector<std::string> keys() const;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    // Order-insensitive: same number of pairs and every left pair found, equal, on the right.
    friend bool operator==(const JSONObject& a, const JSONObject& b);

private:
    friend class JSONValue;
    friend class JSONParser;
    explicit JSONObject(std::vector<JSONMember>&& distinctPairs) noexcept;

    std::vector<JSONMember> pairs_;
};

// A JSON value: bool, number (64-bit float), string (UTF-8), array, object or null.
class JSONValue {
public:
    enum class Kind : unsigned char { boolean, number, string, array, object, null };
    using Array = std::vector<JSONValue>;

    JSONValue() noexcept;
    JSONValue(std::nullptr_t) noexcept;
    JSONValue(bool flag) noexcept;
    JSONValue(double number) noexcept;
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, double>)
    JSONValue(T number) noexcept : JSONValue(static_cast<double>(number)) {}
    JSONValue(std::string text) noexcept;
    JSONValue(std::string_view text);
    JSONValue(const char* text);
    JSONValue(Array elements) noexcept;
    JSONValue(JSONObject object) noexcept;
    // A pointer other than a C string would silently become a flag.
    JSONValue(const void*) = delete;

    JSONValue(const JSONValue&);
    JSONValue(JSONValue&&) noexcept;
    JSONValue& operator=(const JSONValue&);
    JSONValue& operator=(JSONValue&&) noexcept;
    ~JSONValue();

    Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // Accessors never convert between cases: the number 1 is not a flag, the text "1" not a number.
    std::optional<bool> boolValue() const noexcept;
    std::optional<double> numberValue() const noexcept;
    const std::string* stringValue() const noexcept;
    const Array* arrayValue() const noexcept;
    Array* arrayValue() noexcept;
    const JSONObject* objectValue() const noexcept;
    JSONObject* objectValue() noexcept;
    // Null for the null value, the value itself otherwise.
    const JSONValue* nonNull() const noexcept;

    // For an object, its member with that key; null for a missing key or any other case.
    const JSONValue* member(std::string_view key) const;
    // For an array, the element at `index`; null when out of range or not an array.
    const JSONValue* element(std::ptrdiff_t index) const noexcept;
    // Follows object members named by the "."-separated components; never indexes an array.
    const JSONValue* valueAtDottedPath(std::string_view path) const;

    // Parses JSON text; throws JSONParseError.
    static JSONValue parse(std::string_view data);
    // The compact JSON text of the value.
    std::string serialized() const;

    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    friend class JSONParser;
    void releaseNestedContainers() noexcept;

    std::variant<bool, double, std::string, Array, JSONObject, std::nullptr_t> storage_;
};

struct JSONMember {
    std::string key;
    JSONValue value;
};

// Out of line so that JSONMember is complete wherever they are instantiated.
inline JSONObject::JSONObject() noexcept = default;
inline JSONObject::JSONObject(const JSONObject&) = default;
inline JSONObject::JSONObject(JSONObject&&) noexcept = default;
inline JSONObject& JSONObject::operator=(const JSONObject&) = default;
inline JSONObject& JSONObject::operator=(JSONObject&&) noexcept = default;
inline JSONObject::~JSONObject() = default;
inline JSONObject::JSONObject(std::vector<JSONMember>&& distinctPairs) noexcept
    : pairs_(std::move(distinctPairs)) {}
inline std::size_t JSONObject::count() const noexcept { return pairs_.size(); }
inline bool JSONObject::isEmpty() const noexcept { return pairs_.empty(); }
inline JSONObject::const_iterator JSONObject::begin() const noexcept { return pairs_.begin(); }
inline JSONObject::const_iterator JSONObject::end() const noexcept { return pairs_.end(); }

}  // namespace outlayer
