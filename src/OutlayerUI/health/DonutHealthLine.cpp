/*
 * Resolves the donut's health line and supplies its text, symbol and tint. excludedCardKeys
 * gathers the stale cards and the enabled cards skipped for an outdated client, using
 * ClientOutdatedNotice's rule. Its result feeds resolve, together with the attention count, the
 * reauthentication flag and any keyring failure. There, any excluded key or keyring failure makes
 * the line silent unless something needs attention.
 */
#include "OutlayerUI/health/DonutHealthLine.h"

#include "OutlayerUI/health/ClientOutdatedNotice.h"

namespace outlayer {

DonutHealthLine DonutHealthLine::resolve(std::int64_t attentionCount, bool anyReauth,
                                         std::optional<KeychainFailureKind> keychainFailure,
                                         const std::optional<std::set<std::string>>& excludedCardKeys) noexcept {
    // Any nonzero count wins over a keyring failure and exclusions. A negative count also lands
    // here, but text then gives none.
    if (attentionCount != 0) {
        return needsAttention(attentionCount, anyReauth);
    }
    // An empty set counts as no exclusions, so the line stays upToDate.
    if (keychainFailure || (excludedCardKeys && !excludedCardKeys->empty())) {
        return silent();
    }
    return upToDate();
}

std::optional<std::set<std::string>> DonutHealthLine::excludedCardKeys(
    const std::optional<std::vector<StaleCard>>& staleCards, const std::vector<ProviderInfo>& providers,
    const std::map<std::string, std::string>& unservableCards) {
    std::set<std::string> keys;
    if (staleCards) {
        for (const StaleCard& card : *staleCards) {
            keys.insert(ProviderInfo::cardKey(card.providerID, card.instanceKey));
        }
    }
    bool anyOutdated = false;
    for (const ProviderInfo& provider : providers) {
        // Disabled providers are never excluded, even with an outdated skip code.
        if (!provider.enabled) {
            continue;
        }
        const std::string key = provider.cardKey();
        const auto code = unservableCards.find(key);
        // A card missing from the map is passed over. The two-argument text is used, so refresh
        // and attention state play no part here.
        if (code != unservableCards.end() && ClientOutdatedNotice::text(provider.credentialKind, code->second)) {
            keys.insert(key);
            anyOutdated = true;
        }
    }
    // None only when no stale list was given and no card is outdated. A given but empty stale list
    // yields an empty set, not none.
    if (!staleCards && !anyOutdated) {
        return std::nullopt;
    }
    return keys;
}

std::optional<std::string> DonutHealthLine::text() const {
    switch (case_) {
    case Case::upToDate:
        return "Up to date";
    case Case::needsAttention:
        // Example: count 1 gives "1 needs attention" and count 3 gives "3 need attention".
        if (count_ > 0) {
            return std::to_string(count_) + (count_ == 1 ? " needs" : " need") + " attention";
        }
        break;
    case Case::silent:
        break;
    }
    return std::nullopt;
}

std::optional<std::string_view> DonutHealthLine::symbol() const noexcept {
    switch (case_) {
    case Case::upToDate:
        return "checkmark.circle.fill";
    case Case::needsAttention:
        return "exclamationmark.triangle.fill";
    case Case::silent:
        break;
    }
    return std::nullopt;
}

NamedColor DonutHealthLine::tint() const noexcept {
    switch (case_) {
    case Case::upToDate:
        return NamedColor::green;
    case Case::needsAttention:
        // Reauthentication turns the attention tint from orange to red; a silent line gets clear.
        return reauth_ ? NamedColor::red : NamedColor::orange;
    case Case::silent:
        break;
    }
    return NamedColor::clear;
}

}  // namespace outlayer
