#include "OutlayerKit/wire/Me.h"

namespace outlayer {

namespace {

constexpr auto meFields = [](auto& coder, auto& me) {
    coder.required("id", me.id);
    coder.optional("email", me.email);
};

}  // namespace

Me Me::decode(const JSONValue& json) { return decodeFields<Me>(json, meFields); }
JSONValue Me::encode() const { return encodeFields(*this, meFields); }

}  // namespace outlayer
