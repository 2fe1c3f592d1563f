#include "OutlayerKit/vault/VaultCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace outlayer::VaultCrypto {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct KDFFree {
    void operator()(EVP_KDF* kdf) const noexcept { EVP_KDF_free(kdf); }
};
struct KDFContextFree {
    void operator()(EVP_KDF_CTX* context) const noexcept { EVP_KDF_CTX_free(context); }
};

CipherContext newCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw PrimitiveError("cipher context unavailable");
    }
    return context;
}

bool fitsInt(std::size_t size) noexcept { return size <= static_cast<std::size_t>(INT_MAX); }

int intSize(std::size_t size) noexcept { return static_cast<int>(size); }

// libcrypto takes non-const buffers for data it only reads.
void* mutableBuffer(const void* data) noexcept { return const_cast<void*>(data); }

// Runs `data` through the context as additional data; empty data is left out.
bool addAdditionalData(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> data, bool encrypting) {
    if (data.empty()) {
        return true;
    }
    int ignored = 0;
    return encrypting ? EVP_EncryptUpdate(context, nullptr, &ignored, data.data(), intSize(data.size())) == 1
                      : EVP_DecryptUpdate(context, nullptr, &ignored, data.data(), intSize(data.size())) == 1;
}

bool startGCM(EVP_CIPHER_CTX* context, std::span<const std::uint8_t, 32> key,
              std::span<const std::uint8_t, 12> nonce, bool encrypting) {
    const int started = EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypting ? 1 : 0);
    return started == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
           EVP_CipherInit_ex(context, nullptr, nullptr, key.data(), nonce.data(), encrypting ? 1 : 0) == 1;
}

}  // namespace

bool pbkdf2SHA256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  std::uint32_t iterations, std::span<std::uint8_t> out) noexcept {
    if (iterations == 0 || out.empty()) {
        return false;
    }
    const std::unique_ptr<EVP_KDF, KDFFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
    if (!kdf) {
        return false;
    }
    const std::unique_ptr<EVP_KDF_CTX, KDFContextFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) {
        return false;
    }
    std::uint64_t iterationCount = iterations;
    // Plain RFC 8018 PBKDF2, without the extra lower bounds of SP 800-132.
    int plainPKCS5 = 1;
    char digest[] = "SHA256";
    // A zero-length buffer still needs an address.
    std::uint8_t none = 0;
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          password.empty() ? &none : mutableBuffer(password.data()), password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.empty() ? &none : mutableBuffer(salt.data()),
                                          salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterationCount),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &plainPKCS5),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context.get(), out.data(), out.size(), parameters) == 1;
}

std::vector<std::uint8_t> wrapKey(std::span<const std::uint8_t, 16> keyEncryptionKey,
                                  std::span<const std::uint8_t> keyData) {
    if (keyData.size() < 16 || keyData.size() % 8 != 0 || !fitsInt(keyData.size() + 8)) {
        throw PrimitiveError("key wrap: key data of unsupported length");
    }
    const CipherContext context = newCipherContext();
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    std::vector<std::uint8_t> wrapped(keyData.size() + 8);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_wrap(), nullptr, keyEncryptionKey.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), wrapped.data(), &written, keyData.data(), intSize(keyData.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), wrapped.data() + written, &finalWritten) != 1 ||
        static_cast<std::size_t>(written + finalWritten) != wrapped.size()) {
        throw PrimitiveError("key wrap failed");
    }
    return wrapped;
}

std::optional<SecretBytes> unwrapKey(std::span<const std::uint8_t, 16> keyEncryptionKey,
                                     std::span<const std::uint8_t> wrapped) {
    if (wrapped.size() < 24 || wrapped.size() % 8 != 0 || !fitsInt(wrapped.size())) {
        return std::nullopt;
    }
    const CipherContext context = newCipherContext();
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    SecretBytes keyData(wrapped.size());
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_wrap(), nullptr, keyEncryptionKey.data(), nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), keyData.data(), &written, wrapped.data(), intSize(wrapped.size())) != 1 ||
        written <= 0 ||
        EVP_DecryptFinal_ex(context.get(), keyData.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    keyData.resize(static_cast<std::size_t>(written + finalWritten));
    return keyData;
}

SealedBox sealAES256GCM(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                        std::span<const std::uint8_t> additionalData, std::span<const std::uint8_t> plaintext) {
    if (!fitsInt(additionalData.size()) || !fitsInt(plaintext.size())) {
        throw PrimitiveError("AES-GCM seal: input too large");
    }
    const CipherContext context = newCipherContext();
    SealedBox box;
    box.ciphertext.resize(plaintext.size());
    int written = 0;
    int finalWritten = 0;
    bool sealed = startGCM(context.get(), key, nonce, true) && addAdditionalData(context.get(), additionalData, true);
    if (sealed && !plaintext.empty()) {
        sealed = EVP_EncryptUpdate(context.get(), box.ciphertext.data(), &written, plaintext.data(),
                                   intSize(plaintext.size())) == 1;
    }
    sealed = sealed && EVP_EncryptFinal_ex(context.get(), box.ciphertext.data() + written, &finalWritten) == 1 &&
             static_cast<std::size_t>(written + finalWritten) == plaintext.size() &&
             EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(box.tag.size()),
                                 box.tag.data()) == 1;
    if (!sealed) {
        throw PrimitiveError("AES-GCM seal failed");
    }
    return box;
}

std::optional<SecretBytes> openAES256GCM(std::span<const std::uint8_t, 32> key,
                                         std::span<const std::uint8_t, 12> nonce,
                                         std::span<const std::uint8_t> additionalData,
                                         std::span<const std::uint8_t> ciphertext,
                                         std::span<const std::uint8_t, 16> tag) {
    if (!fitsInt(additionalData.size()) || !fitsInt(ciphertext.size())) {
        return std::nullopt;
    }
    const CipherContext context = newCipherContext();
    SecretBytes plaintext(ciphertext.size());
    std::array<std::uint8_t, 16> expectedTag{};
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    int written = 0;
    int finalWritten = 0;
    bool opened = startGCM(context.get(), key, nonce, false) && addAdditionalData(context.get(), additionalData, false);
    if (opened && !ciphertext.empty()) {
        opened = EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(),
                                   intSize(ciphertext.size())) == 1;
    }
    opened = opened &&
             EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(expectedTag.size()),
                                 expectedTag.data()) == 1 &&
             EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) == 1 &&
             static_cast<std::size_t>(written + finalWritten) == ciphertext.size();
    if (!opened) {
        return std::nullopt;
    }
    return plaintext;
}

void fillRandom(std::span<std::uint8_t> out) {
    if (out.empty()) {
        return;
    }
    if (!fitsInt(out.size()) || RAND_bytes(out.data(), intSize(out.size())) != 1) {
        throw PrimitiveError("random source failed");
    }
}

}  // namespace outlayer::VaultCrypto
