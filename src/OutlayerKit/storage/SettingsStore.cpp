#include "OutlayerKit/storage/SettingsStore.h"

#include "OutlayerKit/text/UnicodeText.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <algorithm>

namespace outlayer {

namespace {

// The JSON bytes of a value, or nothing when it has none that reads back: a number that is not
// finite, or a text that is not UTF-8.
template <typename T>
std::optional<std::string> encodeBytes(const T& value) {
    JSONValue json;
    try {
        json = encodeValue(value);
    } catch (const EncodingError&) {
        return std::nullopt;
    }
    struct TextCheck {
        bool operator()(const JSONValue& v) const {
            if (const std::string* text = v.stringValue()) {
                return UnicodeText::isValidUTF8(*text);
            }
            if (const JSONValue::Array* array = v.arrayValue()) {
                return std::all_of(array->begin(), array->end(), *this);
            }
            if (const JSONObject* object = v.objectValue()) {
                return std::all_of(object->begin(), object->end(), [this](const JSONMember& member) {
                    return UnicodeText::isValidUTF8(member.key) && (*this)(member.value);
                });
            }
            return true;
        }
    };
    if (!TextCheck{}(json)) {
        return std::nullopt;
    }
    return json.serialized();
}

template <typename T>
std::optional<T> decodeBytes(const std::optional<std::string>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return decodeJSON<T>(*bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::vector<RefreshScheduleSlot> normalisedPrefix(const std::vector<RefreshScheduleSlot>& slots) {
    std::vector<RefreshScheduleSlot> result;
    for (const RefreshScheduleSlot& slot : slots) {
        if (result.size() == static_cast<std::size_t>(RefreshScheduleSlot::maxSlots)) {
            break;
        }
        result.emplace_back(slot.weekdays, slot.hour, slot.minute);
    }
    return result;
}

constexpr auto clientLagFields = [](auto& coder, auto& record) {
    coder.optional("build", record.build);
    coder.required("cards", record.cards);
};

}  // namespace

SettingsStore::ClientLagRecord SettingsStore::ClientLagRecord::decode(const JSONValue& json) {
    return decodeFields<ClientLagRecord>(json, clientLagFields);
}

JSONValue SettingsStore::ClientLagRecord::encode() const { return encodeFields(*this, clientLagFields); }

SettingsStore::SettingsStore(std::shared_ptr<SettingsDefaults> defaults, std::string defaultBaseURL)
    : defaults_(std::move(defaults)), defaultBaseURL_(std::move(defaultBaseURL)) {}

std::string SettingsStore::baseURL() const { return defaults_->string(baseURLKey).value_or(defaultBaseURL_); }

void SettingsStore::setBaseURL(const std::string& url) { defaults_->set(baseURLKey, SettingsValue(url)); }

std::vector<RefreshScheduleSlot> SettingsStore::refreshSlots() const {
    const auto slots = decodeBytes<std::vector<RefreshScheduleSlot>>(defaults_->data(refreshSchedulesKey));
    return slots ? normalisedPrefix(*slots) : std::vector<RefreshScheduleSlot>{RefreshScheduleSlot::defaultSlot()};
}

void SettingsStore::setRefreshSlots(const std::vector<RefreshScheduleSlot>& slots) {
    if (std::optional<std::string> bytes = encodeBytes(normalisedPrefix(slots))) {
        defaults_->set(refreshSchedulesKey, SettingsValue(SettingsData{std::move(*bytes)}));
    }
}

bool SettingsStore::launchAtLogin() const { return defaults_->boolean(launchAtLoginKey); }

void SettingsStore::setLaunchAtLogin(bool enabled) { defaults_->setBoolean(launchAtLoginKey, enabled); }

std::optional<SettingsStore::Time> SettingsStore::date(std::string_view key) const {
    const std::optional<SettingsValue> value = defaults_->object(key);
    const SettingsDate* time = value ? std::get_if<SettingsDate>(&*value) : nullptr;
    return time ? std::optional<Time>(*time) : std::nullopt;
}

void SettingsStore::setDate(std::string_view key, std::optional<Time> time) {
    defaults_->set(key, time ? std::optional<SettingsValue>(*time) : std::nullopt);
}

std::optional<SettingsStore::Time> SettingsStore::lastRefreshAt() const { return date(lastRefreshAtKey); }
void SettingsStore::setLastRefreshAt(std::optional<Time> time) { setDate(lastRefreshAtKey, time); }
std::optional<SettingsStore::Time> SettingsStore::lastCatchUpAttemptAt() const {
    return date(lastCatchUpAttemptAtKey);
}
void SettingsStore::setLastCatchUpAttemptAt(std::optional<Time> time) { setDate(lastCatchUpAttemptAtKey, time); }
std::optional<SettingsStore::Time> SettingsStore::lastPushReceivedAt() const { return date(lastPushReceivedAtKey); }
void SettingsStore::setLastPushReceivedAt(std::optional<Time> time) { setDate(lastPushReceivedAtKey, time); }

MenuBarDisplayMode SettingsStore::menuBarDisplayMode() const {
    const std::optional<std::string> raw = defaults_->string(menuBarDisplayModeKey);
    return raw ? MenuBarDisplayMode::fromRawValue(*raw).value_or(MenuBarDisplayMode::mtd) : MenuBarDisplayMode::mtd;
}

void SettingsStore::setMenuBarDisplayMode(MenuBarDisplayMode mode) {
    defaults_->set(menuBarDisplayModeKey, SettingsValue(std::string(mode.rawValue())));
}

SettingsStore::CardCodes SettingsStore::unservableCards() const { return clientLagRecord().cards; }

void SettingsStore::setUnservableCards(const CardCodes& cards) {
    writeClientLagRecord(ClientLagRecord{clientLagRecord().build, cards});
}

std::optional<PendingDeviceCleanup> SettingsStore::pendingDeviceCleanup() const {
    return decodeBytes<PendingDeviceCleanup>(defaults_->data(pendingDeviceCleanupKey));
}

void SettingsStore::setPendingDeviceCleanup(const std::optional<PendingDeviceCleanup>& cleanup) {
    std::optional<std::string> bytes = cleanup ? encodeBytes(*cleanup) : std::nullopt;
    if (!bytes) {
        defaults_->removeObject(pendingDeviceCleanupKey);
        return;
    }
    defaults_->set(pendingDeviceCleanupKey, SettingsValue(SettingsData{std::move(*bytes)}));
}

std::optional<std::string> SettingsStore::lastAccountID() const { return defaults_->string(lastAccountIDKey); }

void SettingsStore::setLastAccountID(const std::optional<std::string>& accountID) {
    if (!accountID) {
        defaults_->removeObject(lastAccountIDKey);
        return;
    }
    defaults_->set(lastAccountIDKey, SettingsValue(*accountID));
}

void SettingsStore::recordUnservableCards(const std::vector<CardUpdate>& updates) {
    if (updates.empty()) {
        return;
    }
    ClientLagRecord record = clientLagRecord();
    for (const auto& [card, code] : updates) {
        if (code) {
            record.cards[card] = *code;
        } else {
            record.cards.erase(card);
        }
    }
    writeClientLagRecord(record);
}

void SettingsStore::adoptAppBuild(const std::string& build) {
    const ClientLagRecord record = clientLagRecord();
    if (record.build == build) {
        return;
    }
    writeClientLagRecord(ClientLagRecord{build, {}});
}

void SettingsStore::forgetAccountScopedState() {
    setLastRefreshAt(std::nullopt);
    setLastCatchUpAttemptAt(std::nullopt);
    setLastPushReceivedAt(std::nullopt);
    writeClientLagRecord(ClientLagRecord{clientLagRecord().build, {}});
    setLastAccountID(std::nullopt);
}

SettingsStore::ClientLagRecord SettingsStore::clientLagRecord() const {
    return decodeBytes<ClientLagRecord>(defaults_->data(clientLagCardsKey)).value_or(ClientLagRecord{});
}

void SettingsStore::writeClientLagRecord(const ClientLagRecord& record) {
    if (std::optional<std::string> bytes = encodeBytes(record)) {
        defaults_->set(clientLagCardsKey, SettingsValue(SettingsData{std::move(*bytes)}));
    }
}

}  // namespace outlayer
