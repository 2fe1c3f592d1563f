#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;
struct evp_md_st;

namespace outlayer {

// A SHA-1 or SHA-256 digest over parts fed one after another, as one message (libcrypto).
// Throws std::runtime_error when libcrypto cannot compute it; the text never holds the input.
class Digest {
public:
    static Digest sha1();
    static Digest sha256();

    Digest& update(std::string_view bytes);
    // The digest as lower-case hex; the digest is finished afterwards.
    std::string hex();

    // Lower-case hex SHA-256 of the bytes.
    static std::string sha256Hex(std::string_view bytes);

private:
    explicit Digest(const evp_md_st* algorithm);

    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

// Two lower-case hex digits per byte, no separator.
std::string hexString(std::span<const unsigned char> bytes);

}  // namespace outlayer
