/*
 * Builds the health decoration of slices, rows and attention cards from provider records, run
 * issues and client-lag codes, then writes tooltip text from it. fromItem finds an item's provider
 * and issue and passes them to fromProviderWithIssue, which goes through fromProvider; fromMembers
 * runs fromItem per member to choose one health for a folded group. tooltip reads the stored
 * provider, fallback name and unservable cards later, so they must be set when the health is
 * built.
 */
#include "OutlayerUI/health/SegmentHealth.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/refresh/CardRemediation.h"
#include "OutlayerUI/health/ClientOutdatedNotice.h"
#include "OutlayerUI/notices/WindowCompleteness.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace outlayer {
namespace {

// Absent and empty strings count alike, so an empty error or name never becomes a sentence part.
bool isFilled(const std::optional<std::string>& text) { return text && !text->empty(); }

// The same level with its symbol and tint.
SegmentHealth decorated(CardHealth level) {
    // Unknown keeps the empty symbol and clear tint of a default health.
    SegmentHealth health;
    health.level = level;
    switch (level.value()) {
    case CardHealth::healthy:
        health.symbol = "checkmark.circle.fill";
        health.tint = NamedColor::green;
        break;
    case CardHealth::failed:
        health.symbol = "exclamationmark.triangle.fill";
        health.tint = NamedColor::orange;
        break;
    case CardHealth::reauth:
        health.symbol = "exclamationmark.octagon.fill";
        health.tint = NamedColor::red;
        break;
    case CardHealth::unknown:
        break;
    }
    return health;
}

// No provider or fallback name is kept, so tooltip shows only the issue's message.
SegmentHealth fromIssue(const RunIssue& issue) {
    SegmentHealth health = decorated(issue.health);
    health.tooltipOverride = issue.message;
    return health;
}

// The text with its first character (grapheme cluster) in lower case, so that a sentence can follow
// a dash.
std::string lowercasingFirstCharacter(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    // Splits after the first grapheme cluster, not the first byte, so a multi-byte or combined
    // character is lowered whole: "Billing paused" becomes "billing paused".
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return text;
    }
    characters->setText(unicode);
    const int32_t firstEnd = characters->next();
    icu::UnicodeString first(unicode, 0, firstEnd);
    icu::UnicodeString rest(unicode, firstEnd);
    std::string lowered;
    first.toLower(icu::Locale::getRoot()).append(rest).toUTF8String(lowered);
    return lowered;
}

std::string failureSentence(const ProviderInfo& provider) {
    // lastError is dereferenced unchecked, so callers must check it is filled first; the status
    // text and remedy follow only when present, joined by single spaces.
    std::vector<std::string> parts = {*provider.lastError};
    if (auto status = ProviderFaultHint::httpStatusText(provider.lastErrorStatus)) {
        parts.push_back(std::move(*status));
    }
    if (const auto remedy = ProviderFaultHint::remediation(provider.lastErrorCode, provider.lastStatus).text()) {
        parts.emplace_back(*remedy);
    }
    std::string sentence;
    for (const std::string& part : parts) {
        sentence += (sentence.empty() ? "" : " ") + part;
    }
    return sentence;
}

// Priority: the client-outdated notice for the card's skip code, then a skip's error when reason
// and error are both filled, then the incomplete-month note.
std::optional<std::string> healthyDetail(const ProviderInfo& provider, const SegmentHealth::UnservableCards& cards) {
    const auto code = cards.find(provider.cardKey());
    if (auto notice = ClientOutdatedNotice::text(
            provider.credentialKind, code == cards.end() ? std::nullopt : std::optional<std::string>(code->second))) {
        return notice;
    }
    if (provider.lastStatus == "skipped" && isFilled(provider.lastSkipReason) && isFilled(provider.lastError)) {
        return provider.lastError;
    }
    // An unknown completeness (no value) is not equal to false and adds no note.
    if (provider.windowComplete == false) {
        return std::string(WindowCompleteness::incompleteMonth);
    }
    return std::nullopt;
}

std::string healthySentence(const std::optional<ProviderInfo>& provider, const SegmentHealth::UnservableCards& cards,
                            SegmentHealth::TimePoint now) {
    if (!provider) {
        return "Up to date";
    }
    const std::optional<std::string> detail = healthyDetail(*provider, cards);
    const auto fetchedAt =
        provider->lastFetchedAt ? Formatters::parseISO8601(*provider->lastFetchedAt) : std::nullopt;
    // Without a parseable fetch time there is no "Updated" prefix; the detail alone, else "Up to
    // date", is returned.
    if (fetchedAt) {
        std::string sentence = "Updated " + Formatters::age(fetchedAt, now);
        if (detail) {
            // The lowered detail and closing period let it read as the second half of the sentence
            // after the dash.
            sentence += " — " + lowercasingFirstCharacter(*detail) + ".";
        }
        return sentence;
    }
    return detail.value_or("Up to date");
}

}  // namespace

SegmentHealth SegmentHealth::fromProvider(std::optional<ProviderInfo> provider, std::string fallbackName,
                                          UnservableCards unservableCards) {
    // The level comes from lastStatus, and decorated gives it the matching symbol and tint.
    SegmentHealth health = decorated(provider ? CardHealth::fromStatus(provider->lastStatus) : CardHealth::unknown);
    health.provider = std::move(provider);
    health.fallbackName = std::move(fallbackName);
    health.unservableCards = std::move(unservableCards);
    return health;
}

SegmentHealth SegmentHealth::fromProviderWithIssue(const ProviderInfo& provider, const std::optional<RunIssue>& issue,
                                                   const UnservableCards& unservableCards) {
    SegmentHealth health = fromProvider(provider, provider.displayName, unservableCards);
    // A card already failing or needing sign-in keeps its own health; otherwise a present issue
    // replaces it entirely, dropping the provider and unservable cards.
    if (health.needsAttention() || !issue) {
        return health;
    }
    return fromIssue(*issue);
}

SegmentHealth SegmentHealth::fromItem(const ServiceItem& item, const ProvidersByKey& providersByKey,
                                      const RunIssue::Map& issues, const UnservableCards& unservableCards) {
    if (item.isProvider()) {
        if (const auto provider = providersByKey.find(item.id); provider != providersByKey.end()) {
            // The run issue is looked up by the same item id as the provider.
            const auto issue = issues.find(item.id);
            return fromProviderWithIssue(provider->second,
                                         issue == issues.end() ? std::nullopt : std::optional<RunIssue>(issue->second),
                                         unservableCards);
        }
    }
    SegmentHealth health;
    health.fallbackName = item.displayName;
    return health;
}

std::optional<SegmentHealth> SegmentHealth::fromMembers(const std::vector<ServiceItem>& members,
                                                        const ProvidersByKey& providersByKey,
                                                        const RunIssue::Map& issues) {
    std::optional<SegmentHealth> representative;
    std::vector<std::string> names;
    for (const ServiceItem& member : members) {
        // No unservable cards are passed: they only shape the healthy tooltip, which the group's
        // override hides.
        SegmentHealth health = fromItem(member, providersByKey, issues, {});
        if (!health.needsAttention()) {
            continue;
        }
        names.push_back(member.displayName);
        // The first member needing attention is kept until the first sign-in member replaces it;
        // e.g. B failed, A reauth, C reauth makes A the group's health.
        if (!representative || (representative->level != CardHealth::reauth && health.level == CardHealth::reauth)) {
            representative = std::move(health);
        }
    }
    if (!representative) {
        return std::nullopt;
    }
    // Sorting by byte order makes the tooltip independent of member order: "Needs attention: A, B,
    // C".
    std::sort(names.begin(), names.end());
    std::string tooltip = "Needs attention: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        tooltip += (i == 0 ? "" : ", ") + names[i];
    }
    representative->tooltipOverride = std::move(tooltip);
    return representative;
}

std::string SegmentHealth::tooltip(TimePoint now) const {
    if (tooltipOverride) {
        return *tooltipOverride;
    }
    switch (level.value()) {
    case CardHealth::failed:
        if (provider && isFilled(provider->lastError)) {
            return failureSentence(*provider);
        }
        return "Last refresh failed — try Refresh again.";
    case CardHealth::reauth: {
        if (provider && isFilled(provider->lastError)) {
            return *provider->lastError;
        }
        // The name falls back from short name to display name when there is a provider, and to
        // fallbackName only without one.
        std::string name = fallbackName;
        if (provider) {
            name = isFilled(provider->shortName) ? *provider->shortName : provider->displayName;
        }
        return "Sign-in expired — reconnect " + name + " in the web app.";
    }
    case CardHealth::unknown:
        return {};
    case CardHealth::healthy:
        break;
    }
    return healthySentence(provider, unservableCards, now);
}

std::string SegmentHealth::cardName(const ProviderInfo& provider) {
    // E.g. short name "Cloud" and instance label "Work" give "Cloud · Work".
    std::string name = isFilled(provider.shortName) ? *provider.shortName : provider.displayName;
    if (isFilled(provider.instanceLabel)) {
        name += " · " + *provider.instanceLabel;
    }
    return name;
}

}  // namespace outlayer
