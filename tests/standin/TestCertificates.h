#pragma once

#include <string>

namespace outlayer::standin {

// A certificate and its private key, both PEM.
struct TLSIdentity {
    std::string certificatePEM;
    std::string privateKeyPEM;
};

// Certificates made for one test run: a certificate authority of its own and server certificates
// for 127.0.0.1 and localhost that it signed, one valid now and one that has expired, plus one that
// signs itself. None of them is trusted by the system.
struct TestCertificates {
    TLSIdentity authority;
    TLSIdentity valid;
    TLSIdentity expired;
    TLSIdentity notYetValid;
    TLSIdentity selfSigned;

    // Made once per process (key generation is the slow part).
    static const TestCertificates& shared();
};

}  // namespace outlayer::standin
