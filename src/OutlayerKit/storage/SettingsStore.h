#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/refresh/RefreshScheduleSlot.h"
#include "OutlayerKit/storage/MenuBarDisplayMode.h"
#include "OutlayerKit/storage/PendingDeviceCleanup.h"
#include "OutlayerKit/storage/SettingsDefaults.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// Typed access to the persisted settings, the ten "ol.settings." keys. Caches nothing: every read
// goes to the key-value store and every write straight into it. Nothing throws: a missing or
// unreadable value reads as the key's default, and a value that cannot be encoded is not written.
// Used from one thread; its read-change-write operations are not atomic.
class SettingsStore {
public:
    using Time = std::chrono::system_clock::time_point;
    using CardCodes = std::map<std::string, std::string>;

    // The cards this build of the application cannot handle, and the build that said so.
    struct ClientLagRecord {
        std::optional<std::string> build;
        CardCodes cards;  // provider card key → reason code

        // {"build": …, "cards": {…}}: "cards" is required, an object of strings; "build" may be
        // missing or null, and is left out when there is none. Throws DecodingError.
        static ClientLagRecord decode(const JSONValue& json);
        JSONValue encode() const;

        friend bool operator==(const ClientLagRecord&, const ClientLagRecord&) = default;
    };

    // One change to the stored cards: a reason code sets the card's entry, nothing removes it.
    using CardUpdate = std::pair<std::string, std::optional<std::string>>;

    static constexpr std::string_view baseURLKey = "ol.settings.baseURL";
    static constexpr std::string_view refreshSchedulesKey = "ol.settings.refreshSchedules";
    static constexpr std::string_view launchAtLoginKey = "ol.settings.launchAtLogin";
    static constexpr std::string_view lastRefreshAtKey = "ol.settings.lastRefreshAt";
    static constexpr std::string_view lastCatchUpAttemptAtKey = "ol.settings.lastCatchUpAttemptAt";
    static constexpr std::string_view menuBarDisplayModeKey = "ol.settings.menuBarDisplayMode";
    static constexpr std::string_view clientLagCardsKey = "ol.settings.clientLagCards";
    static constexpr std::string_view lastPushReceivedAtKey = "ol.settings.lastPushReceivedAt";
    static constexpr std::string_view pendingDeviceCleanupKey = "ol.settings.pendingDeviceCleanup";
    static constexpr std::string_view lastAccountIDKey = "ol.settings.lastAccountID";

    SettingsStore(std::shared_ptr<SettingsDefaults> defaults, std::string defaultBaseURL);

    const std::shared_ptr<SettingsDefaults>& defaults() const noexcept { return defaults_; }
    const std::string& defaultBaseURL() const noexcept { return defaultBaseURL_; }

    // The stored text as it is (even empty or not a URL), else the default base URL.
    std::string baseURL() const;
    void setBaseURL(const std::string& url);

    // At most the first four stored slots, each normalised; a stored empty list stays empty; nothing
    // stored, or bytes that do not decode, give the one default slot.
    std::vector<RefreshScheduleSlot> refreshSlots() const;
    // Stores the first four slots, each normalised.
    void setRefreshSlots(const std::vector<RefreshScheduleSlot>& slots);

    bool launchAtLogin() const;
    void setLaunchAtLogin(bool enabled);

    // The three dates: a stored value that is not a date reads as none; none removes the key.
    std::optional<Time> lastRefreshAt() const;
    void setLastRefreshAt(std::optional<Time> time);
    std::optional<Time> lastCatchUpAttemptAt() const;
    void setLastCatchUpAttemptAt(std::optional<Time> time);
    std::optional<Time> lastPushReceivedAt() const;
    void setLastPushReceivedAt(std::optional<Time> time);

    // Exactly "mtdAndBalance" gives mtdAndBalance; anything else, or nothing, mtd.
    MenuBarDisplayMode menuBarDisplayMode() const;
    void setMenuBarDisplayMode(MenuBarDisplayMode mode);

    // The cards of the stored client-lag record; writing keeps the stored build.
    CardCodes unservableCards() const;
    void setUnservableCards(const CardCodes& cards);

    // None when nothing or something undecodable is stored; none, or a value that cannot be encoded,
    // removes the key.
    std::optional<PendingDeviceCleanup> pendingDeviceCleanup() const;
    void setPendingDeviceCleanup(const std::optional<PendingDeviceCleanup>& cleanup);

    std::optional<std::string> lastAccountID() const;
    void setLastAccountID(const std::optional<std::string>& accountID);

    // Applies the updates in order to the stored cards and stores them with the stored build, even
    // when nothing changed. An empty list reads and writes nothing.
    void recordUnservableCards(const std::vector<CardUpdate>& updates);
    // Starts a fresh record (this build, no cards) unless the stored build is this one.
    void adoptAppBuild(const std::string& build);
    // Forgets the last refresh, catch-up and push times, the cards (the build stays) and the last
    // account id. Base URL, schedule, launch at login, display mode and a pending cleanup stay.
    void forgetAccountScopedState();

    // The stored record; the empty record when nothing or something undecodable is stored.
    ClientLagRecord clientLagRecord() const;
    // Stores the record; a record that cannot be encoded is not written.
    void writeClientLagRecord(const ClientLagRecord& record);

private:
    std::optional<Time> date(std::string_view key) const;
    void setDate(std::string_view key, std::optional<Time> time);

    const std::shared_ptr<SettingsDefaults> defaults_;
    const std::string defaultBaseURL_;
};

}  // namespace outlayer
