#include "OutlayerKit/storage/SettingsStore.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>

namespace outlayer {
namespace {

using namespace std::chrono_literals;
using Time = SettingsStore::Time;

constexpr const char* kDefaultURL = "https://api.example.test/api/v1";

// Keeps values in memory and counts the calls, so tests can see what the store reads and writes.
class RecordingDefaults final : public SettingsDefaults {
public:
    std::optional<SettingsValue> object(std::string_view key) const override {
        ++reads;
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<SettingsValue>(found->second);
    }
    void set(std::string_view key, std::optional<SettingsValue> value) override {
        ++writes;
        if (value) {
            values[std::string(key)] = *value;
        } else {
            values.erase(std::string(key));
        }
    }

    std::map<std::string, SettingsValue> values;
    mutable int reads = 0;
    int writes = 0;
};

struct Fixture {
    std::shared_ptr<RecordingDefaults> defaults = std::make_shared<RecordingDefaults>();
    SettingsStore store{defaults, kDefaultURL};

    void storeBytes(std::string_view key, std::string bytes) {
        defaults->values[std::string(key)] = SettingsData{std::move(bytes)};
    }
    JSONValue storedJSON(std::string_view key) const {
        const SettingsData& data = std::get<SettingsData>(defaults->values.at(std::string(key)));
        return parseJSON(data.bytes);
    }
};

RefreshScheduleSlot rawSlot(std::set<int> weekdays, int hour, int minute) {
    RefreshScheduleSlot slot;
    slot.weekdays = std::move(weekdays);
    slot.hour = hour;
    slot.minute = minute;
    return slot;
}

TEST(SettingsStore, FreshInstallationReadsEveryDefault) {
    Fixture f;
    EXPECT_EQ(f.store.baseURL(), kDefaultURL);
    EXPECT_EQ(f.store.refreshSlots(), std::vector<RefreshScheduleSlot>{RefreshScheduleSlot::defaultSlot()});
    EXPECT_FALSE(f.store.launchAtLogin());
    EXPECT_EQ(f.store.menuBarDisplayMode(), MenuBarDisplayMode::mtd);
    EXPECT_TRUE(f.store.unservableCards().empty());
    EXPECT_EQ(f.store.lastRefreshAt(), std::nullopt);
    EXPECT_EQ(f.store.lastCatchUpAttemptAt(), std::nullopt);
    EXPECT_EQ(f.store.lastPushReceivedAt(), std::nullopt);
    EXPECT_EQ(f.store.pendingDeviceCleanup(), std::nullopt);
    EXPECT_EQ(f.store.lastAccountID(), std::nullopt);
    EXPECT_EQ(f.defaults->writes, 0);
}

TEST(SettingsStore, BaseURLIsReturnedAsStoredUnderItsExactKey) {
    Fixture f;
    f.defaults->values["ol.settings.baseurl"] = std::string("https://wrong-case.test");
    EXPECT_EQ(f.store.baseURL(), kDefaultURL);
    for (const std::string url : {"", "not a url at all", "https://self-hosted.test/api/v1/"}) {
        f.store.setBaseURL(url);
        EXPECT_EQ(f.store.baseURL(), url);
        EXPECT_EQ(f.defaults->values.at("ol.settings.baseURL"), SettingsValue(url));
    }
    f.defaults->values["ol.settings.baseURL"] = SettingsData{"https://bytes.test"};
    EXPECT_EQ(f.store.baseURL(), kDefaultURL);
}

TEST(SettingsStore, RefreshSlotsKeepFourNormalisedSlotsAndAnEmptyList) {
    struct Case {
        const char* name;
        std::vector<RefreshScheduleSlot> written;
        std::vector<RefreshScheduleSlot> read;
    };
    const RefreshScheduleSlot s1({2}, 8, 0), s2({3}, 9, 15), s3({4}, 10, 30), s4({5}, 11, 45);
    const std::vector<Case> cases = {
        {"empty stays empty", {}, {}},
        {"six keep the first four", {s1, s2, s3, s4, RefreshScheduleSlot({6}, 12, 0), RefreshScheduleSlot({7}, 13, 0)},
         {s1, s2, s3, s4}},
        {"out of range values", {rawSlot({0, 3, 8}, 25, -5)}, {rawSlot({3}, 23, 0)}},
        {"no weekday left", {rawSlot({0, 9}, 7, 7)}, {rawSlot({}, 7, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.store.setRefreshSlots(c.written);
        EXPECT_EQ(f.store.refreshSlots(), c.read);
        EXPECT_EQ(f.storedJSON(SettingsStore::refreshSchedulesKey).arrayValue()->size(), c.read.size());
    }
}

TEST(SettingsStore, RefreshSlotsAreStoredAsAJSONArrayOfSlotObjects) {
    Fixture f;
    f.store.setRefreshSlots({RefreshScheduleSlot::defaultSlot()});
    EXPECT_EQ(f.storedJSON(SettingsStore::refreshSchedulesKey),
              parseJSON(R"([{"weekdays": [2, 3, 4, 5, 6], "hour": 9, "minute": 0}])"));
}

TEST(SettingsStore, StoredSlotsAreReadLeniently) {
    struct Case {
        const char* stored;
        std::vector<RefreshScheduleSlot> read;
    };
    const std::vector<Case> cases = {
        {R"([{"minute": 5, "hour": 7, "weekdays": [6, 2, 2], "label": "extra"}])", {RefreshScheduleSlot({2, 6}, 7, 5)}},
        {R"([{"weekdays": [0, 1], "hour": 99, "minute": -1}])", {RefreshScheduleSlot({1}, 23, 0)}},
        {R"([{"weekdays": [1], "hour": 1e1, "minute": 0}])", {RefreshScheduleSlot({1}, 10, 0)}},
        {R"([{"weekdays":[1],"hour":1,"minute":1},{"weekdays":[2],"hour":2,"minute":2},)"
         R"({"weekdays":[3],"hour":3,"minute":3},{"weekdays":[4],"hour":4,"minute":4},{"weekdays":[],"hour":5,"minute":5}])",
         {RefreshScheduleSlot({1}, 1, 1), RefreshScheduleSlot({2}, 2, 2), RefreshScheduleSlot({3}, 3, 3),
          RefreshScheduleSlot({4}, 4, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Fixture f;
        f.storeBytes(SettingsStore::refreshSchedulesKey, c.stored);
        EXPECT_EQ(f.store.refreshSlots(), c.read);
    }
}

TEST(SettingsStore, UndecodableSlotsReadAsTheDefaultSlot) {
    const std::vector<std::string> stored = {
        "not json",
        "{}",
        R"({"weekdays": [2], "hour": 9, "minute": 0})",
        R"([{"weekdays": [2], "hour": 9}])",
        R"([{"weekdays": [2], "hour": 9, "minute": 0}, {"weekdays": [3], "minute": 0}])",
        R"([{"weekdays": [2.5], "hour": 9, "minute": 0}])",
        R"([{"weekdays": ["2"], "hour": 9, "minute": 0}])",
        R"([{"weekdays": 2, "hour": 9, "minute": 0}])",
        R"([{"weekdays": [2], "hour": null, "minute": 0}])",
        R"([{"weekdays": [2], "hour": 9.5, "minute": 0}])",
        R"([{"weekdays": [2], "hour": 1e10, "minute": 0}])",
        R"([null])",
    };
    for (const std::string& bytes : stored) {
        SCOPED_TRACE(bytes);
        Fixture f;
        f.storeBytes(SettingsStore::refreshSchedulesKey, bytes);
        EXPECT_EQ(f.store.refreshSlots(), std::vector<RefreshScheduleSlot>{RefreshScheduleSlot::defaultSlot()});
    }
    Fixture text;
    text.defaults->values[std::string(SettingsStore::refreshSchedulesKey)] = std::string("[]");
    EXPECT_EQ(text.store.refreshSlots(), std::vector<RefreshScheduleSlot>{RefreshScheduleSlot::defaultSlot()});
}

TEST(SettingsStore, MenuBarDisplayModeIsBalanceOnlyForTheExactWord) {
    const std::vector<std::pair<std::optional<SettingsValue>, MenuBarDisplayMode>> cases = {
        {SettingsValue(std::string("mtdAndBalance")), MenuBarDisplayMode::mtdAndBalance},
        {SettingsValue(std::string("MTDANDBALANCE")), MenuBarDisplayMode::mtd},
        {SettingsValue(std::string("mtdandbalance")), MenuBarDisplayMode::mtd},
        {SettingsValue(std::string("")), MenuBarDisplayMode::mtd},
        {SettingsValue(std::string("mtd")), MenuBarDisplayMode::mtd},
        {SettingsValue(SettingsData{"mtdAndBalance"}), MenuBarDisplayMode::mtd},
        {std::nullopt, MenuBarDisplayMode::mtd},
    };
    for (const auto& [stored, mode] : cases) {
        Fixture f;
        f.defaults->set(SettingsStore::menuBarDisplayModeKey, stored);
        EXPECT_EQ(f.store.menuBarDisplayMode(), mode);
    }
    Fixture f;
    for (const MenuBarDisplayMode mode : MenuBarDisplayMode::allCases) {
        f.store.setMenuBarDisplayMode(mode);
        EXPECT_EQ(f.defaults->values.at("ol.settings.menuBarDisplayMode"), SettingsValue(std::string(mode.rawValue())));
        EXPECT_EQ(f.store.menuBarDisplayMode(), mode);
    }
}

TEST(SettingsStore, DatesRoundTripAndNoneRemovesTheKey) {
    using Getter = std::optional<Time> (SettingsStore::*)() const;
    using Setter = void (SettingsStore::*)(std::optional<Time>);
    const std::vector<std::tuple<std::string_view, Getter, Setter>> properties = {
        {SettingsStore::lastRefreshAtKey, &SettingsStore::lastRefreshAt, &SettingsStore::setLastRefreshAt},
        {SettingsStore::lastCatchUpAttemptAtKey, &SettingsStore::lastCatchUpAttemptAt,
         &SettingsStore::setLastCatchUpAttemptAt},
        {SettingsStore::lastPushReceivedAtKey, &SettingsStore::lastPushReceivedAt, &SettingsStore::setLastPushReceivedAt},
    };
    const Time when = Time(1714557600123456789ns);
    for (const auto& [key, get, set] : properties) {
        SCOPED_TRACE(key);
        Fixture f;
        (f.store.*set)(when);
        EXPECT_EQ((f.store.*get)(), when);
        (f.store.*set)(std::nullopt);
        EXPECT_FALSE(f.defaults->values.contains(std::string(key)));
        EXPECT_EQ((f.store.*get)(), std::nullopt);
        for (const SettingsValue& other :
             {SettingsValue(std::string("2024-05-01T10:00:00Z")), SettingsValue(1714557600.0), SettingsValue(true)}) {
            f.defaults->values[std::string(key)] = other;
            EXPECT_EQ((f.store.*get)(), std::nullopt);
        }
    }
}

TEST(SettingsStore, FlagAndAccountIDFollowTheirKeys) {
    Fixture f;
    f.store.setLaunchAtLogin(true);
    EXPECT_TRUE(f.store.launchAtLogin());
    f.defaults->values["ol.settings.launchAtLogin"] = std::string("true");
    EXPECT_FALSE(f.store.launchAtLogin());

    f.store.setLastAccountID("acct_1");
    EXPECT_EQ(f.store.lastAccountID(), "acct_1");
    f.store.setLastAccountID(std::nullopt);
    EXPECT_FALSE(f.defaults->values.contains("ol.settings.lastAccountID"));
}

TEST(SettingsStore, PendingDeviceCleanupRoundTripsAndBadBytesReadAsNone) {
    Fixture f;
    const PendingDeviceCleanup cleanup{"https://api.example.test/api/v1", "device-token",
                                       PendingDeviceCleanup::fingerprint("key")};
    f.store.setPendingDeviceCleanup(cleanup);
    EXPECT_EQ(f.store.pendingDeviceCleanup(), cleanup);
    EXPECT_EQ(f.storedJSON(SettingsStore::pendingDeviceCleanupKey),
              parseJSON(R"({"baseURL": "https://api.example.test/api/v1", "token": "device-token",)"
                        R"( "apiKeyFingerprint": "2c70e12b7a0646f9"})"));

    for (const char* bytes : {"{", R"({"baseURL": "u", "token": "t"})", R"({"baseURL": "u", "token": 1, "apiKeyFingerprint": "f"})",
                              "[]"}) {
        f.storeBytes(SettingsStore::pendingDeviceCleanupKey, bytes);
        EXPECT_EQ(f.store.pendingDeviceCleanup(), std::nullopt) << bytes;
    }

    f.store.setPendingDeviceCleanup(cleanup);
    f.store.setPendingDeviceCleanup(std::nullopt);
    EXPECT_FALSE(f.defaults->values.contains("ol.settings.pendingDeviceCleanup"));
    // A value whose text would not read back removes the key instead of storing it.
    f.store.setPendingDeviceCleanup(cleanup);
    f.store.setPendingDeviceCleanup(PendingDeviceCleanup{"u", "\xff", "f"});
    EXPECT_FALSE(f.defaults->values.contains("ol.settings.pendingDeviceCleanup"));
}

TEST(PendingDeviceCleanup, FingerprintIsTheStartOfTheSHA256HexDigest) {
    EXPECT_EQ(PendingDeviceCleanup::fingerprint(""), "e3b0c44298fc1c14");
    EXPECT_EQ(PendingDeviceCleanup::fingerprint("abc"), "ba7816bf8f01cfea");
    EXPECT_NE(PendingDeviceCleanup::fingerprint("Key"), PendingDeviceCleanup::fingerprint("key"));
    EXPECT_EQ(PendingDeviceCleanup::fingerprint("ol_live_\xc3\xa9").size(), 16u);
}

TEST(SettingsStore, RecordingUnservableCardsAppliesUpdatesInOrderAndKeepsTheBuild) {
    Fixture f;
    f.store.writeClientLagRecord({"1.2 (34)", {{"A", "Y"}, {"B", "Z"}}});
    f.store.recordUnservableCards({{"A", "X"}, {"B", std::nullopt}, {"A", std::nullopt}});
    EXPECT_EQ(f.store.clientLagRecord(), (SettingsStore::ClientLagRecord{"1.2 (34)", {}}));

    f.store.recordUnservableCards({{"C", "unsupported_plan_kind"}, {"C", "unsupported_credential_kind"}, {"D", "x"}});
    EXPECT_EQ(f.store.unservableCards(),
              (SettingsStore::CardCodes{{"C", "unsupported_credential_kind"}, {"D", "x"}}));

    // Even an update that changes nothing writes the record back; an empty list touches nothing.
    const int writes = f.defaults->writes;
    f.store.recordUnservableCards({{"absent", std::nullopt}});
    EXPECT_EQ(f.defaults->writes, writes + 1);
    const int reads = f.defaults->reads;
    f.store.recordUnservableCards({});
    EXPECT_EQ(f.defaults->writes, writes + 1);
    EXPECT_EQ(f.defaults->reads, reads);
}

TEST(SettingsStore, AdoptingTheStoredBuildKeepsTheCardsAndAnyOtherStartsFresh) {
    Fixture f;
    f.store.adoptAppBuild("1.0 (1)");
    EXPECT_EQ(f.store.clientLagRecord(), (SettingsStore::ClientLagRecord{"1.0 (1)", {}}));

    f.store.recordUnservableCards({{"A", "code"}});
    const int writes = f.defaults->writes;
    f.store.adoptAppBuild("1.0 (1)");
    EXPECT_EQ(f.defaults->writes, writes);
    EXPECT_EQ(f.store.unservableCards(), (SettingsStore::CardCodes{{"A", "code"}}));

    f.store.adoptAppBuild("1.1 (2)");
    EXPECT_EQ(f.store.clientLagRecord(), (SettingsStore::ClientLagRecord{"1.1 (2)", {}}));

    f.store.writeClientLagRecord({std::nullopt, {{"A", "code"}}});
    f.store.adoptAppBuild("1.1 (2)");
    EXPECT_EQ(f.store.clientLagRecord(), (SettingsStore::ClientLagRecord{"1.1 (2)", {}}));
}

TEST(SettingsStore, SettingUnservableCardsKeepsTheStoredBuild) {
    Fixture f;
    f.store.adoptAppBuild("2.0 (9)");
    f.store.setUnservableCards({{"p:i", "unsupported_plan_kind"}});
    EXPECT_EQ(f.store.clientLagRecord(),
              (SettingsStore::ClientLagRecord{"2.0 (9)", {{"p:i", "unsupported_plan_kind"}}}));
}

TEST(SettingsStore, ClientLagRecordHasItsJSONForm) {
    Fixture f;
    f.store.writeClientLagRecord({});
    EXPECT_EQ(f.storedJSON(SettingsStore::clientLagCardsKey), parseJSON(R"({"cards": {}})"));
    f.store.writeClientLagRecord({"b", {{"k", "v"}}});
    EXPECT_EQ(f.storedJSON(SettingsStore::clientLagCardsKey), parseJSON(R"({"build": "b", "cards": {"k": "v"}})"));

    const std::vector<std::pair<const char*, SettingsStore::ClientLagRecord>> stored = {
        {R"({"build": null, "cards": {"k": "v"}})", {std::nullopt, {{"k", "v"}}}},
        {R"({"cards": {}, "other": 1})", {}},
        {R"({"build": "b"})", {}},
        {R"({"build": 3, "cards": {}})", {}},
        {R"({"build": "b", "cards": {"k": 1}})", {}},
        {R"({"build": "b", "cards": []})", {}},
        {"nonsense", {}},
    };
    for (const auto& [bytes, record] : stored) {
        f.storeBytes(SettingsStore::clientLagCardsKey, bytes);
        EXPECT_EQ(f.store.clientLagRecord(), record) << bytes;
    }
    // A card key that would not read back is not written at all.
    f.store.writeClientLagRecord({"b", {{"k", "v"}}});
    f.store.writeClientLagRecord({"b", {{"\xff", "v"}}});
    EXPECT_EQ(f.store.unservableCards(), (SettingsStore::CardCodes{{"k", "v"}}));
}

TEST(SettingsStore, ForgettingTheAccountKeepsEverythingThatIsNotTheAccounts) {
    Fixture f;
    const Time when = Time(1714557600s);
    const PendingDeviceCleanup cleanup{"u", "t", "f"};
    f.store.setBaseURL("https://self-hosted.test");
    f.store.setRefreshSlots({});
    f.store.setLaunchAtLogin(true);
    f.store.setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance);
    f.store.setPendingDeviceCleanup(cleanup);
    f.store.setLastRefreshAt(when);
    f.store.setLastCatchUpAttemptAt(when);
    f.store.setLastPushReceivedAt(when);
    f.store.setLastAccountID("acct");
    f.store.writeClientLagRecord({"3.0 (1)", {{"A", "x"}}});

    f.store.forgetAccountScopedState();
    EXPECT_EQ(f.store.lastRefreshAt(), std::nullopt);
    EXPECT_EQ(f.store.lastCatchUpAttemptAt(), std::nullopt);
    EXPECT_EQ(f.store.lastPushReceivedAt(), std::nullopt);
    EXPECT_EQ(f.store.lastAccountID(), std::nullopt);
    EXPECT_EQ(f.store.clientLagRecord(), (SettingsStore::ClientLagRecord{"3.0 (1)", {}}));
    EXPECT_EQ(f.store.baseURL(), "https://self-hosted.test");
    EXPECT_TRUE(f.store.refreshSlots().empty());
    EXPECT_TRUE(f.store.launchAtLogin());
    EXPECT_EQ(f.store.menuBarDisplayMode(), MenuBarDisplayMode::mtdAndBalance);
    EXPECT_EQ(f.store.pendingDeviceCleanup(), cleanup);

    Fixture fresh;
    fresh.store.forgetAccountScopedState();
    EXPECT_EQ(fresh.storedJSON(SettingsStore::clientLagCardsKey), parseJSON(R"({"cards": {}})"));
}

TEST(SettingsStore, EverySettingSurvivesARestartOverTheSettingsFile) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    const Time when = Time(1714557600987654321ns);
    const std::vector<RefreshScheduleSlot> slots = {RefreshScheduleSlot({1, 7}, 6, 30)};
    const PendingDeviceCleanup cleanup{"u", "t", PendingDeviceCleanup::fingerprint("k")};
    {
        SettingsStore store(std::make_shared<SettingsFile>(path), kDefaultURL);
        store.setBaseURL("https://other.test");
        store.setRefreshSlots(slots);
        store.setLaunchAtLogin(true);
        store.setLastRefreshAt(when);
        store.setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance);
        store.adoptAppBuild("1.0 (7)");
        store.recordUnservableCards({{"p", "unsupported_plan_kind"}});
        store.setPendingDeviceCleanup(cleanup);
        store.setLastAccountID("acct");
    }
    const SettingsStore store(std::make_shared<SettingsFile>(path), kDefaultURL);
    EXPECT_EQ(store.baseURL(), "https://other.test");
    EXPECT_EQ(store.refreshSlots(), slots);
    EXPECT_TRUE(store.launchAtLogin());
    EXPECT_EQ(store.lastRefreshAt(), when);
    EXPECT_EQ(store.menuBarDisplayMode(), MenuBarDisplayMode::mtdAndBalance);
    EXPECT_EQ(store.clientLagRecord(), (SettingsStore::ClientLagRecord{"1.0 (7)", {{"p", "unsupported_plan_kind"}}}));
    EXPECT_EQ(store.pendingDeviceCleanup(), cleanup);
    EXPECT_EQ(store.lastAccountID(), "acct");
}

TEST(MenuBarDisplayMode, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(MenuBarDisplayMode::fromRawValue("mtd"), MenuBarDisplayMode::mtd);
    EXPECT_EQ(MenuBarDisplayMode::fromRawValue("mtdAndBalance"), MenuBarDisplayMode::mtdAndBalance);
    EXPECT_EQ(MenuBarDisplayMode::fromRawValue("MTD"), std::nullopt);
    EXPECT_EQ(MenuBarDisplayMode::fromRawValue(""), std::nullopt);
    ASSERT_EQ(MenuBarDisplayMode::allCases.size(), 2u);
    EXPECT_EQ(MenuBarDisplayMode::allCases[0], MenuBarDisplayMode::mtd);
    EXPECT_EQ(MenuBarDisplayMode::allCases[1], MenuBarDisplayMode::mtdAndBalance);
}

}  // namespace
}  // namespace outlayer
