#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace outlayer {

// A transport failure. The codes keep the numbers of the widely used URL-loading error codes, so
// that diagnostics can name a failure by domain and code the same way on every platform.
class URLError : public std::runtime_error {
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        httpTooManyRedirects = -1007,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        cannotDecodeContentData = -1016,
        dataLengthExceedsMaximum = -1103,
        appTransportSecurityRequiresSecureConnection = -1022,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
        clientCertificateRejected = -1205,
        clientCertificateRequired = -1206,
    };

    static constexpr std::string_view domain = "URLError";

    explicit URLError(Code code);

    Code code() const noexcept { return code_; }
    int numericCode() const noexcept { return static_cast<int>(code_); }

    // A short fixed description; never holds a URL, a header or a body.
    static std::string_view describe(Code code) noexcept;

private:
    Code code_;
};

}  // namespace outlayer
