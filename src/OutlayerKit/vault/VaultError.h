#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace outlayer {

// Why the vault could not be opened. Carries no text of its own: callers choose the words the user
// sees, and what() is only the kind's name, for diagnostics. It never holds anything of the vault.
class VaultError : public std::exception {
public:
    enum class Kind : unsigned char {
        malformedBlob,
        invalidBase64URL,
        malformedHeader,
        unsupportedAlgorithm,
        iterationFloor,
        missingP2S,
        invalidSegmentLength,
        wrongPassword,
        invalidPlaintextJSON,
    };

    explicit VaultError(Kind kind) noexcept : kind_(kind) {}

    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override;

    // The kind's name as written in the code, such as "wrongPassword".
    static std::string_view name(Kind kind) noexcept;

    friend bool operator==(const VaultError& a, const VaultError& b) noexcept { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

}  // namespace outlayer

template <>
struct std::hash<outlayer::VaultError> {
    std::size_t operator()(const outlayer::VaultError& error) const noexcept {
        return std::hash<unsigned char>{}(static_cast<unsigned char>(error.kind()));
    }
};
