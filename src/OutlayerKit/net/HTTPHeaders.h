#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace outlayer {

// Header fields of a request or response, in the order they were added. Names compare without
// regard to ASCII case, as HTTP requires.
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name with one field holding `value` (at the first one's place).
    void set(std::string_view name, std::string value);
    // Appends a field, keeping any earlier ones of the same name.
    void add(std::string_view name, std::string value);
    void remove(std::string_view name);

    bool contains(std::string_view name) const;
    // The value of the field; several fields of the name are joined with ", ".
    std::optional<std::string> value(std::string_view name) const;

    const std::vector<Field>& fields() const noexcept { return fields_; }
    bool isEmpty() const noexcept { return fields_.empty(); }

    friend bool operator==(const HTTPHeaders&, const HTTPHeaders&) = default;

private:
    std::vector<Field> fields_;
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) noexcept;

}  // namespace outlayer
