#include "OutlayerKit/wire/ProviderInfo.h"

#include "OutlayerKit/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace outlayer {

namespace {

constexpr auto balanceFields = [](auto& coder, auto& balance) {
    coder.optional("balance_amount", balance.balanceAmount);
    coder.optional("currency", balance.currency);
    coder.optional("as_of_utc", balance.asOfUTC);
    coder.optional("is_estimated", balance.isEstimated);
    coder.optional("primary_display", balance.primaryDisplay);
    coder.optional("estimate_basis", balance.estimateBasis);
};

constexpr auto providerFields = [](auto& coder, auto& provider) {
    coder.required("id", provider.id);
    coder.required("display_name", provider.displayName);
    coder.optional("short_name", provider.shortName);
    coder.defaulted("instance_key", provider.instanceKey, "");
    coder.optional("instance_label", provider.instanceLabel);
    coder.defaulted("enabled", provider.enabled, false);
    coder.optional("last_fetched_at", provider.lastFetchedAt);
    coder.optional("last_status", provider.lastStatus);
    coder.optional("last_error", provider.lastError);
    coder.optional("last_error_code", provider.lastErrorCode);
    coder.optional("last_error_status", provider.lastErrorStatus);
    coder.optional("last_error_at", provider.lastErrorAt);
    coder.optional("last_skip_reason", provider.lastSkipReason);
    coder.optional("credential_kind", provider.credentialKind);
    coder.optional("window_complete", provider.windowComplete);
    coder.optional("balance", provider.balance);
    coder.optional("spend_limit", provider.spendLimit);
};

// Where the first user-perceived character ":" starts, if any.
std::optional<std::size_t> firstColonCharacter(std::string_view text) {
    const std::size_t firstByte = text.find(':');
    if (firstByte == std::string_view::npos) {
        return std::nullopt;
    }
    // A ":" joins with no ASCII neighbour, so in ASCII text every ":" byte is a character of its own.
    if (UnicodeText::isASCII(text) || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return firstByte;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer utext(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return firstByte;
    }
    characters->setText(utext.getAlias(), status);
    if (U_FAILURE(status)) {
        return firstByte;
    }
    // Offsets are byte offsets into the UTF-8 text.
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const auto offset = static_cast<std::size_t>(start);
        if (end - start == 1 && text[offset] == ':') {
            return offset;
        }
    }
    return std::nullopt;
}

}  // namespace

ProviderBalance ProviderBalance::decode(const JSONValue& json) {
    ProviderBalance balance = decodeFields<ProviderBalance>(json, balanceFields);
    // The older key counts only when the new one is missing or null; a bad new one has failed above.
    if (!balance.balanceAmount) {
        balance.balanceAmount = KeyedDecoder(json).optional<double>("balance_usd");
    }
    return balance;
}

JSONValue ProviderBalance::encode() const { return encodeFields(*this, balanceFields); }

ProviderInfo ProviderInfo::decode(const JSONValue& json) { return decodeFields<ProviderInfo>(json, providerFields); }
JSONValue ProviderInfo::encode() const { return encodeFields(*this, providerFields); }

std::string ProviderInfo::cardKey(std::string_view providerID, std::string_view instanceKey) {
    std::string key(providerID);
    if (!instanceKey.empty()) {
        key += ':';
        key += instanceKey;
    }
    return key;
}

std::string ProviderInfo::providerScope(std::string_view cardKey) {
    if (const auto colon = firstColonCharacter(cardKey)) {
        return std::string(cardKey.substr(0, *colon));
    }
    return std::string(cardKey);
}

}  // namespace outlayer
