#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/vault/SecretBytes.h"

#include <string>

namespace outlayer {

// Appends the compact JSON text of `value` (UTF-8, no whitespace, members in stored order) to `out`.
// Never fails: a non-finite number is written as null.
void serializeJSON(const JSONValue& value, std::string& out);
// The same text into bytes that wipe every block they give back, the blocks a growing buffer
// outgrows included: for text that holds secrets.
void serializeJSON(const JSONValue& value, SecretBytes& out);

// ECMAScript's Number-to-String for a double: integers below 2^53 without fraction or exponent,
// everything else in its shortest round-trip form ("NaN", "Infinity" and "-Infinity" for non-finite).
std::string jsonNumberText(double number);

}  // namespace outlayer
