#include "standin/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace outlayer::standin {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BIODeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Valid from `fromDays` to `untilDays` days from now; signed by `issuer` (itself when null).
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial, long fromDays, long untilDays,
                            bool isAuthority, X509* issuer, EVP_PKEY* issuerKey) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "allocation");
    X509* cert = certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), untilDays * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Outlayer tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (isAuthority) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    require(X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return certificate;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TLSIdentity pem(X509* certificate, EVP_PKEY* key) {
    std::unique_ptr<BIO, BIODeleter> certificateBIO(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BIODeleter> keyBIO(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(certificateBIO.get(), certificate) == 1, "certificate PEM");
    require(PEM_write_bio_PrivateKey(keyBIO.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return {bioText(certificateBIO.get()), bioText(keyBIO.get())};
}

TestCertificates makeAll() {
    TestCertificates made;
    const Key authorityKey = newKey();
    const Certificate authority =
        makeCertificate(authorityKey.get(), "Outlayer test authority", 1, -1, 30, true, nullptr, nullptr);
    made.authority = pem(authority.get(), authorityKey.get());

    const Key serverKey = newKey();
    const auto issued = [&](long serial, long fromDays, long untilDays) {
        const Certificate certificate = makeCertificate(serverKey.get(), "127.0.0.1", serial, fromDays, untilDays, false,
                                                        authority.get(), authorityKey.get());
        return pem(certificate.get(), serverKey.get());
    };
    made.valid = issued(2, -1, 30);
    made.expired = issued(3, -30, -1);
    made.notYetValid = issued(4, 10, 40);
    const Certificate selfSigned =
        makeCertificate(serverKey.get(), "127.0.0.1", 5, -1, 30, false, nullptr, nullptr);
    made.selfSigned = pem(selfSigned.get(), serverKey.get());
    return made;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certificates = makeAll();
    return certificates;
}

}  // namespace outlayer::standin
