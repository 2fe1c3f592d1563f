#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchRunCreation.h"
#include "OutlayerKit/wire/FetchRunStatus.h"
#include "OutlayerKit/wire/Me.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerKit/wire/SubmitResult.h"
#include "OutlayerKit/wire/VaultBlob.h"

#include "WireTestSupport.h"

#include <filesystem>
#include <functional>
#include <map>

namespace outlayer {
namespace {

// Each file under fixtures/wire/broken/ lists answers of one kind that must fail, with the kind of
// the failure and its path: a text is a wire key, a number a list position, {"key": …} a map key.
const std::map<std::string, std::function<void(const JSONValue&)>>& answerDecoders() {
    static const std::map<std::string, std::function<void(const JSONValue&)>> decoders = {
        {"fetch_run_creation.json", [](const JSONValue& v) { decodeValue<FetchRunCreation>(v); }},
        {"fetch_run_status.json", [](const JSONValue& v) { decodeValue<FetchRunStatus>(v); }},
        {"submit_result.json", [](const JSONValue& v) { decodeValue<SubmitResult>(v); }},
        {"entry_outcome.json", [](const JSONValue& v) { decodeValue<EntryOutcome>(v); }},
        {"summary.json", [](const JSONValue& v) { decodeValue<MtdSummary>(v); }},
        {"breakdown.json", [](const JSONValue& v) { decodeValue<std::vector<ProviderBreakdown>>(v); }},
        {"providers.json", [](const JSONValue& v) { decodeValue<std::vector<ProviderInfo>>(v); }},
        {"me.json", [](const JSONValue& v) { decodeValue<Me>(v); }},
        {"preferences.json", [](const JSONValue& v) { decodeValue<Preferences>(v); }},
        {"vault.json", [](const JSONValue& v) { decodeValue<VaultBlob>(v); }},
    };
    return decoders;
}

CodingPath pathFrom(const JSONValue& components) {
    CodingPath path;
    for (const JSONValue& component : *components.arrayValue()) {
        if (const std::string* key = component.stringValue()) {
            path.push_back(CodingPathComponent::key(*key));
        } else if (const auto position = component.numberValue()) {
            path.push_back(CodingPathComponent::index(static_cast<std::size_t>(*position)));
        } else {
            path.push_back(CodingPathComponent::dynamicKey(*component.member("key")->stringValue()));
        }
    }
    return path;
}

TEST(BrokenAnswers, EveryFixtureFileHasADecoder) {
    for (const auto& file : std::filesystem::directory_iterator(test::fixturePath("wire/broken"))) {
        EXPECT_TRUE(answerDecoders().contains(file.path().filename().string())) << file.path();
    }
}

TEST(BrokenAnswers, FailWithTheKindAndPathOfTheirFault) {
    for (const auto& [file, decode] : answerDecoders()) {
        const JSONValue cases = test::wireFixture("broken/" + file);
        ASSERT_TRUE(cases.arrayValue() && !cases.arrayValue()->empty()) << file;
        for (const JSONValue& c : *cases.arrayValue()) {
            SCOPED_TRACE(file + ": " + *c.member("case")->stringValue());
            const DecodingError error = test::decodingErrorOf([&] { decode(*c.member("answer")); });
            const CodingPath expected = pathFrom(*c.member("path"));
            EXPECT_EQ(DecodingError::kindName(error.kind()), *c.member("kind")->stringValue());
            EXPECT_EQ(codingPathText(error.failurePath()), codingPathText(expected));
            EXPECT_TRUE(error.failurePath() == expected);
            if (error.kind() == DecodingError::Kind::keyNotFound) {
                ASSERT_FALSE(expected.empty());
                EXPECT_TRUE(error.missingKey() == expected.back());
                EXPECT_TRUE(error.codingPath() == CodingPath(expected.begin(), expected.end() - 1));
            } else {
                EXPECT_FALSE(error.missingKey().has_value());
            }
        }
    }
}

}  // namespace
}  // namespace outlayer
