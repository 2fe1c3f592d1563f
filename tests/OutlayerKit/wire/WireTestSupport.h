#pragma once

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/wire/WireCoding.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace outlayer {

// Failure messages show JSON values as their text.
inline void PrintTo(const JSONValue& value, std::ostream* out) { *out << value.serialized(); }

}  // namespace outlayer

namespace outlayer::test {

inline JSONValue wireFixture(const std::string& name) { return parseJSON(readFixture("wire/" + name)); }

inline std::set<std::string> keysOf(const JSONValue& value) {
    const std::vector<std::string> keys = value.objectValue() ? value.objectValue()->keys() : std::vector<std::string>{};
    return {keys.begin(), keys.end()};
}

// Writes the value as JSON text and reads it back: both must give the same value, and writing the
// value read back must give the same JSON.
template <typename T>
void expectRoundTrip(const T& value) {
    const std::string text = encodeJSON(value);
    const T decoded = decodeJSON<T>(text);
    EXPECT_TRUE(decoded == value) << text;
    EXPECT_EQ(encodeValue(decoded), encodeValue(value)) << text;
}

// The decoding error a call throws; a failure of the test when it throws none.
template <typename F>
DecodingError decodingErrorOf(F&& decode) {
    try {
        decode();
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded without an error";
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, "no error");
}

}  // namespace outlayer::test
