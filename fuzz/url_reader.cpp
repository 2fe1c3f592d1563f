// The URL reader and the base-URL policy read the user's base URL and URLs named by the service and by
// providers. Input: a URL, a NUL, and a second text (a path or a default URL).
#include "FuzzCheck.h"
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/net/URLComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using outlayer::URLComponents;
    const auto [url, other] = outlayer::fuzz::split(data, size);

    const std::optional<URLComponents> parts = URLComponents::parse(url);
    if (parts) {
        // What the reader builds back reads as the same parts.
        const std::string built = parts->string();
        const std::optional<URLComponents> again = URLComponents::parse(built);
        FUZZ_CHECK(again && again->string() == built);
    }

    (void)outlayer::BaseURLPolicy::validationError(url);
    (void)outlayer::BaseURLPolicy::host(url);
    (void)outlayer::BaseURLPolicy::isDefault(url, other);
    (void)outlayer::BaseURLPolicy::isLoopbackHost(url);
    (void)outlayer::redactedURLText(url);

    // The brokers live on the base's own origin, without its user information, or nowhere.
    const std::string broker = outlayer::serviceURL(url, "/broker/v1");
    if (!broker.empty()) {
        const std::optional<URLComponents> brokerParts = URLComponents::parse(broker);
        FUZZ_CHECK(parts && brokerParts && brokerParts->hasSameOrigin(*parts));
        FUZZ_CHECK(!brokerParts->userInfo && !brokerParts->query && !brokerParts->fragment);
    }

    // A path joined under a base never leaves the base's origin.
    if (const auto joined = URLComponents::joinedUnderBase(url, other)) {
        FUZZ_CHECK(parts && joined->hasSameOrigin(*parts));
    }

    // Text from elsewhere stays one path segment.
    const std::string segment = outlayer::percentEncodePathSegment(other);
    FUZZ_CHECK(segment.find('/') == std::string::npos && segment != "." && segment != "..");
    return 0;
}
