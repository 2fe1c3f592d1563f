#include "OutlayerKit/wire/Me.h"
#include "OutlayerKit/wire/OLDefaults.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/VaultBlob.h"

#include "WireTestSupport.h"

namespace outlayer {
namespace {

using test::expectRoundTrip;
using test::wireFixture;

TEST(Me, DecodesTheAccountWithOrWithoutEmail) {
    EXPECT_TRUE(Me::decode(wireFixture("me.json")) == (Me{.id = "acct_5c1e", .email = "someone@example.com"}));
    EXPECT_TRUE(Me::decode(parseJSON(R"({"id": "a"})")) == Me{.id = "a"});
    EXPECT_TRUE(Me::decode(parseJSON(R"({"id": "a", "email": null})")) == Me{.id = "a"});
}

TEST(Preferences, OnlyTheLocaleListIsRequiredAndAnEmptyLocaleIsPresent) {
    EXPECT_TRUE(Preferences::decode(wireFixture("preferences.json")) ==
                (Preferences{.displayLocale = "de-DE", .primaryCurrency = "EUR", .primaryCurrencySource = "user",
                             .supportedDisplayLocales = {"en-US", "de-DE", "ja-JP"}}));
    const Preferences minimal = Preferences::decode(parseJSON(R"({"supported_display_locales": []})"));
    EXPECT_TRUE(minimal == Preferences{});
    EXPECT_EQ(minimal.encode(), parseJSON(R"({"supported_display_locales": []})"));

    const Preferences emptyLocale =
        Preferences::decode(parseJSON(R"({"display_locale": "", "supported_display_locales": ["en-US"]})"));
    EXPECT_EQ(emptyLocale.displayLocale, std::optional<std::string>(""));
    EXPECT_FALSE(emptyLocale == (Preferences{.supportedDisplayLocales = {"en-US"}}));
}

TEST(VaultBlob, DecodesWithOrWithoutUpdateTime) {
    EXPECT_TRUE(VaultBlob::decode(wireFixture("vault.json")) ==
                (VaultBlob{.jwe = "eyJhbGciOiJQQkVTMi1IUzI1NitBMTI4S1ciLCJlbmMiOiJBMjU2R0NNIn0.a2V5.aXY.Y2lwaGVy.dGFn",
                           .revision = 7,
                           .updatedAt = "2024-05-18T21:04:11Z"}));
    EXPECT_TRUE(VaultBlob::decode(parseJSON(R"({"jwe": "a.b.c.d.e", "revision": 0})")) ==
                (VaultBlob{.jwe = "a.b.c.d.e", .revision = 0}));
}

TEST(AccountPayloads, RoundTripThroughJSONText) {
    expectRoundTrip(Me{.id = "a", .email = "e"});
    expectRoundTrip(Me{});
    expectRoundTrip(Preferences{.displayLocale = "", .primaryCurrency = "JPY", .supportedDisplayLocales = {"ja-JP", "en-US"}});
    expectRoundTrip(VaultBlob{.jwe = "x", .revision = 9007199254740992, .updatedAt = "t"});
}

TEST(OLDefaults, EndpointsAreBaseURLsOfTheRESTAPI) {
    EXPECT_TRUE(OLDefaults::apiURL.starts_with("https://"));
    EXPECT_TRUE(OLDefaults::apiURL.ends_with("/api/v1"));
    EXPECT_EQ(OLDefaults::devAPIURL, "http://localhost:8080/api/v1");
}

}  // namespace
}  // namespace outlayer
