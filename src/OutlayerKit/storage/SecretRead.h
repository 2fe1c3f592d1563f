#pragma once

#include "OutlayerKit/vault/SecretBytes.h"

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace outlayer {

// The outcome of reading one secret: present with its text, failed with the error, or absent.
// The text is a secret: it never goes into a log, a message or a report, and there is no stream
// output for it. It is kept in memory that is wiped when freed. A presence check gives `present`
// with no text.
class SecretRead {
public:
    enum class Kind : unsigned char { present, failed, absent };

    static SecretRead present(SecretBytes text) { return SecretRead(Kind::present, std::move(text), nullptr); }
    static SecretRead present(std::string_view text) { return present(SecretBytes(text.begin(), text.end())); }
    static SecretRead present(const char* text) { return present(std::string_view(text)); }
    static SecretRead failed(std::exception_ptr error) { return SecretRead(Kind::failed, {}, std::move(error)); }
    static SecretRead absent() { return SecretRead(Kind::absent, {}, nullptr); }

    Kind kind() const noexcept { return kind_; }
    // The secret when present; empty in the other cases.
    std::string_view text() const noexcept { return asText(text_); }
    // The error when failed, else null.
    const std::exception_ptr& error() const noexcept { return error_; }

private:
    SecretRead(Kind kind, SecretBytes text, std::exception_ptr error)
        : kind_(kind), text_(std::move(text)), error_(std::move(error)) {}

    Kind kind_;
    SecretBytes text_;
    std::exception_ptr error_;
};

// GoogleTest's printer: the case, never the text.
void PrintTo(const SecretRead& read, std::ostream* out);

}  // namespace outlayer
