#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace outlayer {

// One step of a coding path. Diagnostics keep `key` components (the system's own wire keys) and
// mask the other two, which come from the data.
class CodingPathComponent {
public:
    enum class Kind : unsigned char {
        key,         // a member of a wire type, named by its fixed wire key
        index,       // a position in a list
        dynamicKey,  // a key of a map or free-form object, as it stood in the data
    };

    static CodingPathComponent key(std::string_view wireKey) { return {Kind::key, std::string(wireKey), 0}; }
    static CodingPathComponent index(std::size_t position) { return {Kind::index, {}, position}; }
    static CodingPathComponent dynamicKey(std::string_view text) { return {Kind::dynamicKey, std::string(text), 0}; }

    Kind kind() const noexcept { return kind_; }
    // The key's text; empty for an index.
    const std::string& text() const noexcept { return text_; }
    // The position; 0 for a key.
    std::size_t position() const noexcept { return position_; }

    friend bool operator==(const CodingPathComponent&, const CodingPathComponent&) = default;

private:
    CodingPathComponent(Kind kind, std::string text, std::size_t position)
        : kind_(kind), text_(std::move(text)), position_(position) {}

    Kind kind_;
    std::string text_;
    std::size_t position_;
};

using CodingPath = std::vector<CodingPathComponent>;

// A readable form of a path for messages: wire keys joined by ".", positions as "[n]", dynamic keys
// as "*" so that no text from the data reaches an error message; "(root)" when empty.
std::string codingPathText(const CodingPath& path);

// A typed answer that does not fit its wire type. The message names the kind, the path and what was
// expected, never a value from the document.
class DecodingError : public std::runtime_error {
public:
    enum class Kind : unsigned char {
        typeMismatch,   // a value of the wrong JSON kind
        valueNotFound,  // null where a value is needed
        keyNotFound,    // a required member is missing
        dataCorrupted,  // the right kind but not a valid value (a fraction for an integer, an unknown
                        // enumeration text, text that is not JSON at all)
    };

    // For keyNotFound, `codingPath` leads to the object that lacks `missingKey`; otherwise it leads
    // to the failing value itself.
    DecodingError(Kind kind, CodingPath codingPath, std::string description,
                  std::optional<CodingPathComponent> missingKey = std::nullopt);

    Kind kind() const noexcept { return kind_; }
    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::optional<CodingPathComponent>& missingKey() const noexcept { return missingKey_; }
    const std::string& description() const noexcept { return description_; }

    // The path to the failure: the coding path, with the missing key appended for keyNotFound.
    CodingPath failurePath() const;

    // The same error one level further out.
    DecodingError prefixed(CodingPathComponent outer) const;

    // "typeMismatch", "valueNotFound", "keyNotFound", "dataCorrupted".
    static std::string_view kindName(Kind kind) noexcept;

private:
    Kind kind_;
    CodingPath codingPath_;
    std::string description_;
    std::optional<CodingPathComponent> missingKey_;
};

// A value that cannot be written so that it reads back equal (a non-finite number, an integer a JSON
// number cannot hold exactly).
class EncodingError : public std::runtime_error {
public:
    EncodingError(CodingPath codingPath, std::string description);

    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::string& description() const noexcept { return description_; }

    EncodingError prefixed(CodingPathComponent outer) const;

private:
    CodingPath codingPath_;
    std::string description_;
};

}  // namespace outlayer
