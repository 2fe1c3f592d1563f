#include "OutlayerKit/refresh/ForeignError.h"

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/broker/BrokerError.h"
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/text/Decimal.h"
#include "OutlayerKit/vault/VaultCrypto.h"
#include "OutlayerKit/vault/VaultError.h"

#include <new>
#include <system_error>

namespace outlayer {

namespace {

std::string withCode(std::string_view domain, long long code) {
    std::string text(domain);
    text += '#';
    text += decimal(code);
    return text;
}

template <typename Enum>
long long ordinal(Enum value) {
    return static_cast<long long>(value);
}

std::string decodingKindName(DecodingError::Kind kind) {
    switch (kind) {
        case DecodingError::Kind::typeMismatch:
        case DecodingError::Kind::valueNotFound:
        case DecodingError::Kind::keyNotFound:
        case DecodingError::Kind::dataCorrupted:
            return std::string(DecodingError::kindName(kind));
    }
    return "unknown";
}

}  // namespace

ForeignError::ForeignError(Case errorCase, std::string kind, std::string field, std::string type)
    : case_(errorCase), kind_(std::move(kind)), field_(std::move(field)), type_(std::move(type)) {}

ForeignError ForeignError::decode(std::string kind, std::string field) {
    return ForeignError(Case::decode, std::move(kind), std::move(field), {});
}

ForeignError ForeignError::other(std::string type) { return ForeignError(Case::other, {}, {}, std::move(type)); }

ForeignError ForeignError::cancelled() { return ForeignError(Case::cancelled, {}, {}, {}); }

ForeignError ForeignError::from(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return cancelled();
    } catch (const DecodingError& decoding) {
        const std::string kind = decodingKindName(decoding.kind());
        // A kind we do not know carries no trustworthy path.
        return ForeignError::decode(kind, kind == "unknown" ? std::string() : maskedPathText(decoding.failurePath()));
    } catch (const JSONParseError&) {
        return ForeignError::decode("jsonParse", {});
    } catch (...) {
        return other(domainAndCode(std::current_exception()));
    }
}

std::string ForeignError::maskedPathText(const CodingPath& path) {
    if (path.empty()) {
        return "(root)";
    }
    std::string text;
    bool lastMasked = false;
    for (const CodingPathComponent& component : path) {
        const bool masked = component.kind() != CodingPathComponent::Kind::key;
        if (masked && lastMasked) {
            continue;
        }
        if (!text.empty()) {
            text += '.';
        }
        text += masked ? std::string_view("*") : std::string_view(component.text());
        lastMasked = masked;
    }
    return text;
}

std::string ForeignError::domainAndCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const URLError& e) {
        return withCode(URLError::domain, e.numericCode());
    } catch (const APIError& e) {
        return withCode("APIError", ordinal(e.errorCase()));
    } catch (const VaultError& e) {
        return withCode("VaultError", ordinal(e.kind()));
    } catch (const CancellationError&) {
        return withCode("CancellationError", 0);
    } catch (const DecodingError& e) {
        return withCode("DecodingError", ordinal(e.kind()));
    } catch (const EncodingError&) {
        return withCode("EncodingError", 0);
    } catch (const JSONParseError&) {
        return withCode("JSONParseError", 0);
    } catch (const VaultCrypto::PrimitiveError&) {
        return withCode("VaultCrypto.PrimitiveError", 0);
    } catch (const BrokerError& e) {
        return withCode("BrokerError", e.httpStatus());
    } catch (const BrokerForwardCapError& e) {
        return withCode("BrokerForwardCapError", e.httpStatus());
    } catch (const BrokerRunDeadlineError& e) {
        return withCode("BrokerRunDeadlineError", e.httpStatus());
    } catch (const Signers::UnsupportedSignerKind&) {
        return withCode("Signers.UnsupportedSignerKind", 0);
    } catch (const Signers::MalformedOVHCredential&) {
        return withCode("Signers.MalformedOVHCredential", 0);
    } catch (const Signers::UndecodableBody&) {
        return withCode("Signers.UndecodableBody", 0);
    } catch (const std::system_error& e) {
        // The category's name is fixed ("generic", "system", "future", ...); the value is its code.
        return withCode(std::string("std.") + e.code().category().name(), e.code().value());
    } catch (const std::bad_alloc&) {
        return withCode("std.bad_alloc", 0);
    } catch (const std::exception&) {
        return withCode("std.exception", 0);
    } catch (...) {
        return withCode("unknown", 0);
    }
}

}  // namespace outlayer
