#include "OutlayerKit/net/HTTPHeaders.h"

#include <algorithm>

namespace outlayer {

namespace {

char lowerASCII(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    for (const Field& field : fields) {
        add(field.first, field.second);
    }
}

void HTTPHeaders::set(std::string_view name, std::string value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(std::string(name), std::move(value));
        return;
    }
    first->second = std::move(value);
    fields_.erase(std::remove_if(std::next(first), fields_.end(),
                                 [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); }),
                  fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string value) { fields_.emplace_back(std::string(name), std::move(value)); }

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); });
}

bool HTTPHeaders::contains(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    std::optional<std::string> joined;
    for (const Field& field : fields_) {
        if (!equalsIgnoringASCIICase(field.first, name)) {
            continue;
        }
        if (joined) {
            joined->append(", ");
            joined->append(field.second);
        } else {
            joined = field.second;
        }
    }
    return joined;
}

}  // namespace outlayer
