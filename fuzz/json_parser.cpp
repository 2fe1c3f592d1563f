// The JSON parser reads every free-form answer: any bytes either fail with JSONParseError or give a
// value whose compact text parses back to the same text.
#include "FuzzCheck.h"
#include "OutlayerKit/json/JSONParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    outlayer::JSONValue value;
    try {
        value = outlayer::parseJSON(outlayer::fuzz::text(data, size));
    } catch (const outlayer::JSONParseError&) {
        return 0;
    }
    const std::string compact = value.serialized();
    const outlayer::JSONValue again = outlayer::parseJSON(compact);
    FUZZ_CHECK(again == value);
    FUZZ_CHECK(again.serialized() == compact);
    return 0;
}
