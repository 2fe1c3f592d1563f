#include "OutlayerKit/storage/DashboardSnapshot.h"

#include "OutlayerKit/storage/InternetDateTime.h"
#include "OutlayerKit/wire/WireCoding.h"

namespace outlayer {

namespace {

std::optional<DashboardSnapshot::Time> decodeTime(const KeyedDecoder& decoder, std::string_view key) {
    const std::optional<std::string> text = decoder.optional<std::string>(key);
    if (!text) {
        return std::nullopt;
    }
    const auto time = InternetDateTime::parse(*text);
    if (!time) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {CodingPathComponent::key(key)},
                            "not an internet date-time in UTC with whole seconds");
    }
    return time;
}

std::optional<std::string> timeText(const std::optional<DashboardSnapshot::Time>& time) {
    return time ? std::optional<std::string>(InternetDateTime::format(*time)) : std::nullopt;
}

}  // namespace

DashboardSnapshot DashboardSnapshot::decode(const JSONValue& json) {
    const KeyedDecoder decoder(json);
    DashboardSnapshot snapshot;
    snapshot.summary = decoder.optional<MtdSummary>("summary");
    snapshot.breakdown = decoder.required<std::vector<ProviderBreakdown>>("breakdown");
    snapshot.providers = decoder.required<std::vector<ProviderInfo>>("providers");
    snapshot.fetchedAt = decodeTime(decoder, "fetchedAt");
    snapshot.lastRunAt = decodeTime(decoder, "lastRunAt");
    snapshot.preferences = decoder.optional<Preferences>("preferences");
    return snapshot;
}

JSONValue DashboardSnapshot::encode() const {
    KeyedEncoder encoder;
    encoder.encodeIfPresent("summary", summary);
    encoder.encode("breakdown", breakdown);
    encoder.encode("providers", providers);
    encoder.encodeIfPresent("fetchedAt", timeText(fetchedAt));
    encoder.encodeIfPresent("lastRunAt", timeText(lastRunAt));
    encoder.encodeIfPresent("preferences", preferences);
    return std::move(encoder).finish();
}

std::string DashboardSnapshot::displayLocale() const {
    return preferences && preferences->displayLocale ? *preferences->displayLocale : "en-US";
}

std::optional<std::string> DashboardSnapshot::primaryCurrency() const {
    return preferences ? preferences->primaryCurrency : std::nullopt;
}

bool DashboardSnapshot::hasContent() const { return summary.has_value() || !providers.empty(); }

std::string DashboardSnapshot::scopeKey(std::string_view provider, std::string_view instanceKey) {
    std::string key(provider);
    key.push_back('\x1f');
    key.append(instanceKey);
    return key;
}

}  // namespace outlayer
