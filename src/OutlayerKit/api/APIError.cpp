#include "OutlayerKit/api/APIError.h"

#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/text/Decimal.h"

namespace outlayer {

namespace {

std::string statusDescription(const std::string& method, const std::string& path, int status) {
    std::string text = method;
    text += ' ';
    text += path;
    text += " failed (";
    text += decimal(status);
    text += ')';
    return text;
}

}  // namespace

std::string_view rawValue(NetworkFailureKind kind) noexcept {
    switch (kind) {
        case NetworkFailureKind::unreachable: return "unreachable";
        case NetworkFailureKind::security: return "security";
        case NetworkFailureKind::configuration: return "configuration";
        case NetworkFailureKind::unattributable: return "unattributable";
    }
    return "unreachable";
}

std::optional<NetworkFailureKind> networkFailureKind(std::string_view text) noexcept {
    for (NetworkFailureKind kind : allNetworkFailureKinds) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

APIError::APIError(Case errorCase, std::string message, std::string method, std::string path, int status,
                   NetworkFailureKind kind)
    : case_(errorCase),
      message_(std::move(message)),
      method_(std::move(method)),
      path_(std::move(path)),
      status_(status),
      kind_(kind) {
    switch (case_) {
        case Case::invalidKey:
        case Case::network:
            description_ = message_;
            break;
        case Case::status:
            description_ = statusDescription(method_, path_, status_);
            break;
        case Case::vaultRevisionConflict:
            description_ = "vault was updated elsewhere (revision conflict)";
            break;
    }
}

APIError APIError::invalidKey(std::string message) {
    return APIError(Case::invalidKey, std::move(message), {}, {}, 0, NetworkFailureKind::unreachable);
}

APIError APIError::status(std::string method, std::string path, int status) {
    return APIError(Case::status, {}, std::move(method), std::move(path), status, NetworkFailureKind::unreachable);
}

APIError APIError::network(std::string message, NetworkFailureKind kind) {
    return APIError(Case::network, std::move(message), {}, {}, 0, kind);
}

APIError APIError::vaultRevisionConflict() {
    return APIError(Case::vaultRevisionConflict, {}, {}, {}, 0, NetworkFailureKind::unreachable);
}

bool operator==(const APIError& a, const APIError& b) noexcept {
    if (a.case_ != b.case_) {
        return false;
    }
    switch (a.case_) {
        case APIError::Case::invalidKey:
            return a.message_ == b.message_;
        case APIError::Case::status:
            return a.method_ == b.method_ && a.path_ == b.path_ && a.status_ == b.status_;
        case APIError::Case::network:
            return a.message_ == b.message_ && a.kind_ == b.kind_;
        case APIError::Case::vaultRevisionConflict:
            return true;
    }
    return false;
}

bool APIError::isRetryable(const std::exception& error) noexcept {
    const auto* apiError = dynamic_cast<const APIError*>(&error);
    if (apiError == nullptr) {
        return false;
    }
    switch (apiError->case_) {
        case Case::status: {
            const int code = apiError->status_;
            if (code == 408) {
                return true;
            }
            if (code == 429) {
                return false;
            }
            return code >= 500;
        }
        case Case::network:
            return true;
        case Case::invalidKey:
        case Case::vaultRevisionConflict:
            return false;
    }
    return false;
}

bool APIError::isRetryable(const std::exception_ptr& error) noexcept {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isRetryable(caught);
    } catch (...) {
        return false;
    }
}

NetworkFailureKind classifyNetworkFailure(const std::exception& error) noexcept {
    const auto* urlError = dynamic_cast<const URLError*>(&error);
    if (urlError == nullptr) {
        return NetworkFailureKind::unreachable;
    }
    switch (urlError->code()) {
        case URLError::Code::secureConnectionFailed:
        case URLError::Code::serverCertificateHasBadDate:
        case URLError::Code::serverCertificateUntrusted:
        case URLError::Code::serverCertificateHasUnknownRoot:
        case URLError::Code::serverCertificateNotYetValid:
        case URLError::Code::clientCertificateRejected:
        case URLError::Code::clientCertificateRequired:
        case URLError::Code::appTransportSecurityRequiresSecureConnection:
            return NetworkFailureKind::security;
        case URLError::Code::badURL:
        case URLError::Code::unsupportedURL:
            return NetworkFailureKind::configuration;
        default:
            return NetworkFailureKind::unreachable;
    }
}

}  // namespace outlayer
