// The service's typed answers (and the dashboard cache, which keeps them): every JSON value either
// decodes or fails with DecodingError, and what decodes encodes to a value that decodes equal.
#include "FuzzCheck.h"
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/DashboardSnapshot.h"
#include "OutlayerKit/wire/FetchRunCreation.h"
#include "OutlayerKit/wire/FetchRunStatus.h"
#include "OutlayerKit/wire/Me.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerKit/wire/SubmitResult.h"
#include "OutlayerKit/wire/VaultBlob.h"
#include "OutlayerKit/wire/WireCoding.h"

namespace {

template <typename T>
void decodesAndRoundTrips(const outlayer::JSONValue& json) {
    T value;
    try {
        value = outlayer::decodeValue<T>(json);
    } catch (const outlayer::DecodingError&) {
        return;
    }
    FUZZ_CHECK(outlayer::decodeValue<T>(outlayer::encodeValue(value)) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace outlayer;
    JSONValue json;
    try {
        json = parseJSON(fuzz::text(data, size));
    } catch (const JSONParseError&) {
        return 0;
    }
    decodesAndRoundTrips<Me>(json);
    decodesAndRoundTrips<Preferences>(json);
    decodesAndRoundTrips<MtdSummary>(json);
    decodesAndRoundTrips<std::vector<ProviderBreakdown>>(json);
    decodesAndRoundTrips<std::vector<ProviderInfo>>(json);
    decodesAndRoundTrips<FetchRunStatus>(json);
    decodesAndRoundTrips<SubmitResult>(json);
    decodesAndRoundTrips<VaultBlob>(json);
    decodesAndRoundTrips<DashboardSnapshot>(json);
    try {
        (void)APIClient::PutVaultResponse::decode(json);
    } catch (const DecodingError&) {
    }
    // The fetch run's creation is read leniently: it never fails.
    (void)FetchRunCreation::fromJSON(json);
    return 0;
}
