#include "OutlayerKit/json/JSONValue.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/text/UnicodeText.h"

#include <algorithm>

namespace outlayer {

// MARK: JSONObject

JSONObject::JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> literal) {
    pairs_.reserve(literal.size());
    for (const auto& [key, value] : literal) {
        set(key, value);
    }
}

JSONObject::JSONObject(const std::unordered_map<std::string, JSONValue>& dictionary) {
    pairs_.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary) {
        set(key, value);
    }
}

const JSONValue* JSONObject::get(std::string_view key) const {
    for (const JSONMember& pair : pairs_) {
        if (UnicodeText::canonicallyEqual(pair.key, key)) {
            return &pair.value;
        }
    }
    return nullptr;
}

JSONValue* JSONObject::get(std::string_view key) {
    return const_cast<JSONValue*>(std::as_const(*this).get(key));
}

void JSONObject::set(std::string_view key, JSONValue value) {
    if (JSONValue* present = get(key)) {
        *present = std::move(value);
        return;
    }
    pairs_.push_back(JSONMember{std::string(key), std::move(value)});
}

void JSONObject::remove(std::string_view key) {
    std::erase_if(pairs_, [&](const JSONMember& pair) { return UnicodeText::canonicallyEqual(pair.key, key); });
}

std::optional<JSONValue> JSONObject::removeValue(std::string_view key) {
    const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&](const JSONMember& pair) {
        return UnicodeText::canonicallyEqual(pair.key, key);
    });
    if (found == pairs_.end()) {
        return std::nullopt;
    }
    JSONValue value = std::move(found->value);
    pairs_.erase(found);
    return value;
}

std::vector<std::string> JSONObject::keys() const {
    std::vector<std::string> result;
    result.reserve(pairs_.size());
    for (const JSONMember& pair : pairs_) {
        result.push_back(pair.key);
    }
    return result;
}

bool operator==(const JSONObject& a, const JSONObject& b) {
    if (a.pairs_.size() != b.pairs_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.pairs_.size(); ++i) {
        const JSONMember& left = a.pairs_[i];
        // Objects built the same way hold their keys in the same order: try the same place first.
        const JSONValue* right = nullptr;
        if (left.key == b.pairs_[i].key) {
            right = &b.pairs_[i].value;
        } else {
            right = b.get(left.key);
        }
        if (right == nullptr || !(left.value == *right)) {
            return false;
        }
    }
    return true;
}

// MARK: JSONValue

JSONValue::JSONValue() noexcept : storage_(nullptr) {}
JSONValue::JSONValue(std::nullptr_t) noexcept : storage_(nullptr) {}
JSONValue::JSONValue(bool flag) noexcept : storage_(flag) {}
JSONValue::JSONValue(double number) noexcept : storage_(number) {}
JSONValue::JSONValue(std::string text) noexcept : storage_(std::move(text)) {}
JSONValue::JSONValue(std::string_view text) : storage_(std::string(text)) {}
JSONValue::JSONValue(const char* text) : storage_(std::string(text)) {}
JSONValue::JSONValue(Array elements) noexcept : storage_(std::move(elements)) {}
JSONValue::JSONValue(JSONObject object) noexcept : storage_(std::move(object)) {}

JSONValue::JSONValue(const JSONValue&) = default;
JSONValue::JSONValue(JSONValue&&) noexcept = default;

JSONValue& JSONValue::operator=(const JSONValue& other) {
    if (this != &other) {
        JSONValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONValue& JSONValue::operator=(JSONValue&& other) noexcept {
    if (this != &other) {
        // The old value goes only after the new one is in place: `other` may live inside it.
        JSONValue old(std::move(*this));
        storage_ = std::move(other.storage_);
    }
    return *this;
}

namespace {

bool isNonEmptyContainer(const JSONValue& value) noexcept {
    if (const auto* array = value.arrayValue()) {
        return !array->empty();
    }
    if (const auto* object = value.objectValue()) {
        return !object->isEmpty();
    }
    return false;
}

// How many container destructors are running on this thread, one inside the other.
thread_local int destructionDepth = 0;
// Up to this depth children are destroyed by plain recursion, which is fast; anything deeper is taken
// apart iteratively, so that no value, however deep, can overflow the stack.
constexpr int kRecursiveDestructionDepth = 128;

}  // namespace

JSONValue::~JSONValue() {
    if (!isNonEmptyContainer(*this)) {
        return;
    }
    if (destructionDepth >= kRecursiveDestructionDepth) {
        releaseNestedContainers();
        return;
    }
    ++destructionDepth;
    if (Array* array = arrayValue()) {
        array->clear();
    } else if (JSONObject* object = objectValue()) {
        object->pairs_.clear();
    }
    --destructionDepth;
}

// Moves the containers nested in this one out into a flat list and empties them one by one, so each
// destructor only ever sees shallow children.
void JSONValue::releaseNestedContainers() noexcept {
    std::vector<JSONValue> pending;
    const auto moveNestedOut = [&pending](JSONValue& value) {
        const auto take = [&pending](JSONValue& child) {
            if (isNonEmptyContainer(child)) {
                pending.emplace_back();
                pending.back().storage_ = std::move(child.storage_);
                child.storage_ = nullptr;
            }
        };
        if (auto* array = value.arrayValue()) {
            std::for_each(array->begin(), array->end(), take);
        } else if (auto* object = value.objectValue()) {
            for (JSONMember& member : object->pairs_) {
                take(member.value);
            }
        }
    };
    moveNestedOut(*this);
    while (!pending.empty()) {
        JSONValue next;
        next.storage_ = std::move(pending.back().storage_);
        pending.back().storage_ = nullptr;
        pending.pop_back();
        moveNestedOut(next);
    }
}

std::optional<bool> JSONValue::boolValue() const noexcept {
    if (const bool* flag = std::get_if<bool>(&storage_)) {
        return *flag;
    }
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const noexcept {
    if (const double* number = std::get_if<double>(&storage_)) {
        return *number;
    }
    return std::nullopt;
}

const std::string* JSONValue::stringValue() const noexcept { return std::get_if<std::string>(&storage_); }
const JSONValue::Array* JSONValue::arrayValue() const noexcept { return std::get_if<Array>(&storage_); }
JSONValue::Array* JSONValue::arrayValue() noexcept { return std::get_if<Array>(&storage_); }
const JSONObject* JSONValue::objectValue() const noexcept { return std::get_if<JSONObject>(&storage_); }
JSONObject* JSONValue::objectValue() noexcept { return std::get_if<JSONObject>(&storage_); }

const JSONValue* JSONValue::nonNull() const noexcept { return isNull() ? nullptr : this; }

const JSONValue* JSONValue::member(std::string_view key) const {
    const JSONObject* object = objectValue();
    return object ? object->get(key) : nullptr;
}

const JSONValue* JSONValue::element(std::ptrdiff_t index) const noexcept {
    const Array* array = arrayValue();
    if (array == nullptr || index < 0 || static_cast<std::size_t>(index) >= array->size()) {
        return nullptr;
    }
    return &(*array)[static_cast<std::size_t>(index)];
}

const JSONValue* JSONValue::valueAtDottedPath(std::string_view path) const {
    const JSONValue* current = this;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view component =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        current = current->member(component);
        if (current == nullptr) {
            return nullptr;
        }
        if (dot == std::string_view::npos) {
            return current;
        }
        start = dot + 1;
    }
}

JSONValue JSONValue::parse(std::string_view data) { return parseJSON(data); }

std::string JSONValue::serialized() const {
    std::string out;
    serializeJSON(*this, out);
    return out;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case JSONValue::Kind::boolean:
            return std::get<bool>(a.storage_) == std::get<bool>(b.storage_);
        case JSONValue::Kind::number:
            return std::get<double>(a.storage_) == std::get<double>(b.storage_);
        case JSONValue::Kind::string:
            return UnicodeText::canonicallyEqual(std::get<std::string>(a.storage_), std::get<std::string>(b.storage_));
        case JSONValue::Kind::array:
            return std::get<JSONValue::Array>(a.storage_) == std::get<JSONValue::Array>(b.storage_);
        case JSONValue::Kind::object:
            return std::get<JSONObject>(a.storage_) == std::get<JSONObject>(b.storage_);
        case JSONValue::Kind::null:
            return true;
    }
    return false;
}

}  // namespace outlayer
