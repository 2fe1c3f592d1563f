#include "OutlayerKit/wire/Preferences.h"

namespace outlayer {

namespace {

constexpr auto preferencesFields = [](auto& coder, auto& preferences) {
    coder.optional("display_locale", preferences.displayLocale);
    coder.optional("primary_currency", preferences.primaryCurrency);
    coder.optional("primary_currency_source", preferences.primaryCurrencySource);
    coder.required("supported_display_locales", preferences.supportedDisplayLocales);
};

}  // namespace

Preferences Preferences::decode(const JSONValue& json) { return decodeFields<Preferences>(json, preferencesFields); }
JSONValue Preferences::encode() const { return encodeFields(*this, preferencesFields); }

}  // namespace outlayer
