#include "OutlayerKit/net/URLError.h"

#include "OutlayerKit/text/Decimal.h"

namespace outlayer {

namespace {

std::string messageFor(URLError::Code code) {
    std::string text(URLError::domain);
    text += " ";
    text += decimal(static_cast<int>(code));
    text += " (";
    text += URLError::describe(code);
    text += ")";
    return text;
}

}  // namespace

URLError::URLError(Code code) : std::runtime_error(messageFor(code)), code_(code) {}

std::string_view URLError::describe(Code code) noexcept {
    switch (code) {
        case Code::unknown: return "unknown failure";
        case Code::cancelled: return "cancelled";
        case Code::badURL: return "bad URL";
        case Code::timedOut: return "timed out";
        case Code::unsupportedURL: return "unsupported URL";
        case Code::cannotFindHost: return "cannot find host";
        case Code::cannotConnectToHost: return "cannot connect to host";
        case Code::networkConnectionLost: return "network connection lost";
        case Code::httpTooManyRedirects: return "too many redirects";
        case Code::notConnectedToInternet: return "not connected";
        case Code::badServerResponse: return "bad server response";
        case Code::cannotDecodeContentData: return "cannot decode content";
        case Code::dataLengthExceedsMaximum: return "response too large";
        case Code::appTransportSecurityRequiresSecureConnection: return "secure connection required";
        case Code::secureConnectionFailed: return "secure connection failed";
        case Code::serverCertificateHasBadDate: return "server certificate expired";
        case Code::serverCertificateUntrusted: return "server certificate untrusted";
        case Code::serverCertificateHasUnknownRoot: return "server certificate has unknown root";
        case Code::serverCertificateNotYetValid: return "server certificate not yet valid";
        case Code::clientCertificateRejected: return "client certificate rejected";
        case Code::clientCertificateRequired: return "client certificate required";
    }
    return "unknown failure";
}

}  // namespace outlayer
