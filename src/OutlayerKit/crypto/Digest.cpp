#include "OutlayerKit/crypto/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace outlayer {

void Digest::ContextDeleter::operator()(evp_md_ctx_st* context) const noexcept { EVP_MD_CTX_free(context); }

Digest::Digest(const evp_md_st* algorithm) : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), algorithm, nullptr) != 1) {
        throw std::runtime_error("digest unavailable");
    }
}

Digest Digest::sha1() { return Digest(EVP_sha1()); }
Digest Digest::sha256() { return Digest(EVP_sha256()); }

Digest& Digest::update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("digest failed");
    }
    return *this;
}

std::string Digest::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
        throw std::runtime_error("digest failed");
    }
    return hexString(std::span<const unsigned char>(digest.data(), length));
}

std::string Digest::sha256Hex(std::string_view bytes) { return sha256().update(bytes).hex(); }

std::string hexString(std::span<const unsigned char> bytes) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace outlayer
