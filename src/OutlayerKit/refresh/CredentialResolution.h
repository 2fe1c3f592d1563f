#pragma once

#include "OutlayerKit/oauth/OAuthError.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/wire/FetchEntry.h"

#include <stop_token>
#include <string>
#include <variant>

namespace outlayer {

// How one entry's credential was resolved.
struct CredentialResolution {
    // The secret the entry's requests are signed with: a vault key or an OAuth access token.
    struct Credential {
        std::string secret;
        friend bool operator==(const Credential&, const Credential&) = default;
    };
    // The entry is not fetched: a machine reason and a sentence.
    struct Skip {
        std::string reason;
        std::string detail;
        friend bool operator==(const Skip&, const Skip&) = default;
    };
    // No usable credential exists.
    struct MissingCredentials {
        std::string detail;
        friend bool operator==(const MissingCredentials&, const MissingCredentials&) = default;
    };
    // Obtaining an OAuth access token failed.
    struct OAuthFailure {
        OAuthError error;
        friend bool operator==(const OAuthFailure&, const OAuthFailure&) = default;
    };

    std::variant<Credential, Skip, MissingCredentials, OAuthFailure> value;

    // A plan this client cannot run is skipped; otherwise the entry's key from the resolver's current
    // vault, an OAuth token for its routing, or why there is none. Never throws: every failure is
    // one of the cases.
    static CredentialResolution forEntry(const FetchEntry& entry, OAuthResolver& resolver,
                                         std::stop_token stopToken = {});

    friend bool operator==(const CredentialResolution&, const CredentialResolution&) = default;
};

}  // namespace outlayer
