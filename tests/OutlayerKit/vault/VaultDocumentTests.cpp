#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/VaultDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace outlayer {
namespace {

// One element per rule of the matching; members in deliberately unsorted order.
constexpr std::string_view documentText = R"({"version":1,"entries":[
  "not an entry",
  {"provider":"openai","api_key":"sk-first","label":"x"},
  {"provider":"openai","api_key":"sk-second","metadata":{"instance_key":null}},
  {"provider":"anthropic","api_key":"ak-null-metadata","metadata":null},
  {"provider":"aws","api_key":"aws-string-metadata","metadata":"note"},
  {"provider":"gcp","metadata":{"region":"eu"},"api_key":"gcp-no-instance"},
  {"provider":"stripe","api_key":"st-number","metadata":{"instance_key":7}},
  {"provider":"github","api_key":"gh-empty","metadata":{"instance_key":""}},
  {"metadata":{"instance_key":"acme","scopes":["org"]},"api_key":"gh-acme","provider":"github","z":0},
  {"provider":"github","api_key":"gh-acme-later","metadata":{"instance_key":"acme"}},
  {"provider":"mistral","metadata":{"instance_key":"m1"}},
  {"provider":"cohere","api_key":42,"metadata":{}},
  {"provider":"Slack","api_key":"sl"},
  {"provider":"caf\u00e9","api_key":"precomposed"},
  42, null, []
],"tail":{"kept":true}})";

VaultDocument document() { return VaultDocument{parseJSON(documentText)}; }

TEST(VaultDocument, FindsTheFirstEntryWhoseProviderAndInstanceKeyMatch) {
    struct Case {
        std::string provider, instanceKey;
        std::optional<std::string> apiKey;
    };
    const std::vector<Case> cases = {
        {"openai", "", "sk-first"},  // the first of two matches
        {"openai", "x", std::nullopt},
        {"anthropic", "", "ak-null-metadata"},
        {"aws", "", "aws-string-metadata"},  // metadata that is not an object stands for no instance key
        {"aws", "note", std::nullopt},
        {"gcp", "", "gcp-no-instance"},
        {"gcp", "eu", std::nullopt},
        {"stripe", "", std::nullopt},  // an instance key that is a number never matches
        {"stripe", "7", std::nullopt},
        {"github", "", "gh-empty"},  // a stored empty key matches only the empty key
        {"github", "acme", "gh-acme"},
        {"github", "ACME", std::nullopt},
        {"github", "acme ", std::nullopt},
        {"mistral", "m1", ""},  // no "api_key": found with an empty secret
        {"cohere", "", ""},     // an "api_key" that is not text: likewise
        {"slack", "", std::nullopt},  // provider ids keep their letter case
        {"Slack", "", "sl"},
        {"cafe\xCC\x81", "", "precomposed"},  // texts compare under canonical equivalence, like object keys
        {"missing", "", std::nullopt},
        {"", "", std::nullopt},
    };
    const VaultDocument doc = document();
    for (const Case& c : cases) {
        const std::optional<VaultEntry> entry = doc.entryFor(c.provider, c.instanceKey);
        ASSERT_EQ(entry.has_value(), c.apiKey.has_value()) << c.provider << "/" << c.instanceKey;
        if (entry) {
            EXPECT_EQ(entry->provider, c.provider);
            EXPECT_EQ(entry->apiKey, *c.apiKey) << c.provider << "/" << c.instanceKey;
        }
    }
}

TEST(VaultDocument, HandsBackTheMetadataAsStored) {
    const VaultDocument doc = document();
    EXPECT_EQ(doc.entryFor("github", "acme"),
              (VaultEntry{"github", "gh-acme", parseJSON(R"({"instance_key":"acme","scopes":["org"]})")}));
    EXPECT_EQ(doc.entryFor("openai", ""), (VaultEntry{"openai", "sk-first", JSONValue()}));
    EXPECT_EQ(doc.entryFor("aws", ""), (VaultEntry{"aws", "aws-string-metadata", JSONValue("note")}));
    EXPECT_EQ(doc.entryFor("anthropic", "")->metadata, JSONValue());
}

// Only the first matching entry's "api_key" changes; every other member keeps its value and place.
TEST(VaultDocument, SetsTheSecretOfTheFirstMatchInPlace) {
    const std::string original = document().json.serialized();
    const auto replaced = [&](std::string_view before, std::string_view after) {
        std::string text = original;
        const std::size_t at = text.find(before);
        EXPECT_NE(at, std::string::npos) << before;
        EXPECT_EQ(text.find(before, at + 1), std::string::npos) << before;
        return text.replace(at, before.size(), after);
    };
    struct Case {
        std::string provider, instanceKey, expected;
    };
    const std::vector<Case> cases = {
        {"github", "acme", replaced(R"("api_key":"gh-acme",)", R"("api_key":"new",)")},
        {"openai", "", replaced(R"("api_key":"sk-first")", R"("api_key":"new")")},
        {"mistral", "m1", replaced(R"({"instance_key":"m1"}})", R"({"instance_key":"m1"},"api_key":"new"})")},
        {"cohere", "", replaced(R"("api_key":42)", R"("api_key":"new")")},
        {"stripe", "7", original},
        {"nobody", "", original},
    };
    for (const Case& c : cases) {
        VaultDocument doc = document();
        doc.setAPIKey("new", c.provider, c.instanceKey);
        EXPECT_EQ(doc.json.serialized(), c.expected) << c.provider << "/" << c.instanceKey;
        EXPECT_EQ(doc.entryFor(c.provider, c.instanceKey).value_or(VaultEntry{}).apiKey,
                  c.expected == original ? "" : "new");
    }
}

TEST(VaultDocument, ADocumentOfAnotherShapeHasNoEntriesAndStaysAsItIs) {
    for (const std::string_view text :
         {"[]", "null", "5", R"("entries")", "{}", R"({"entries":{}})", R"({"entries":"x"})", R"({"entries":null})",
          R"({"Entries":[{"provider":"openai","api_key":"k"}]})", R"([{"provider":"openai","api_key":"k"}])"}) {
        VaultDocument doc{parseJSON(text)};
        EXPECT_EQ(doc.entryFor("openai", ""), std::nullopt) << text;
        doc.setAPIKey("new", "openai", "");
        EXPECT_EQ(doc.json.serialized(), parseJSON(text).serialized()) << text;
    }
}

TEST(VaultDocument, EqualityIgnoresMemberOrder) {
    EXPECT_EQ(VaultDocument{parseJSON(R"({"a":1,"entries":[]})")}, VaultDocument{parseJSON(R"({"entries":[],"a":1})")});
    EXPECT_NE(VaultDocument{parseJSON(R"({"entries":[1,2]})")}, VaultDocument{parseJSON(R"({"entries":[2,1]})")});
}

}  // namespace
}  // namespace outlayer
