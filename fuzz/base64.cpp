// Both base64 forms read outside text (bodies, signatures, settings data, the vault): what decodes
// encodes back to text that decodes the same, and any bytes survive an encode and a decode.
#include "FuzzCheck.h"
#include "OutlayerKit/text/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Base64 = outlayer::Base64;
    const std::string_view text = outlayer::fuzz::text(data, size);

    const std::optional<std::string> standard = Base64::decode(text);
    FUZZ_CHECK(Base64::isValid(text) == standard.has_value());
    if (standard) {
        FUZZ_CHECK(Base64::decode(Base64::encode(*standard)) == standard);
    }
    FUZZ_CHECK(Base64::decode(Base64::encode(text)) == std::string(text));

    if (const auto url = Base64::decodeURL(text)) {
        FUZZ_CHECK(Base64::decodeURL(Base64::encodeURL(*url)) == url);
    }
    const std::span<const std::uint8_t> bytes(data, size);
    const auto back = Base64::decodeURL(Base64::encodeURL(bytes));
    FUZZ_CHECK(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()));
    return 0;
}
