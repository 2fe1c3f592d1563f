#pragma once

// An account whose vault opens with the test password and whose two cards a run can fetch: one
// that succeeds and one that the service reports as failed.

#include "AppStateTestSupport.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/Vault.h"

#include <QObject>

#include <string>
#include <vector>

namespace outlayer::test {

// Vaults here are sealed at a small count; the state under test opens them at that floor.
inline constexpr std::int64_t kQuickIterations = 1000;

inline std::string sealedVault(const std::string& password) {
    const JWECompact::Params params{JWECompact::base64URLDecode("2WCTcJZ1Rvd_CJuJripQ1w"), kQuickIterations};
    return Vault::encrypt(VaultDocument{JSONValue::parse(R"({"entries":[
        {"provider":"openai","api_key":"sk-openai-test"},
        {"provider":"aws","api_key":"aws-test","metadata":{"instance_key":"prod"}}]})")},
                          password, params);
}

inline standin::AccountData refreshAccount() {
    standin::AccountData account = demoAccount();
    account.vault = standin::StoredVault{sealedVault(kVaultPassword), 1, std::nullopt};
    standin::FetchSetup succeeds;
    succeeds.submitAnswer = JSONValue::parse(R"({"state":"success","events_ingested":1})");
    standin::FetchSetup fails;
    fails.submitAnswer = JSONValue::parse(R"({"state":"failed","events_ingested":0,"error_message":"provider said 500"})");
    account.providers.at(0).fetch = succeeds;
    account.providers.at(1).fetch = fails;
    return account;
}

// Every text a state showed: status lines and error sentences, in order.
class ShownTexts {
public:
    explicit ShownTexts(AppState& state) : state_(state) {
        QObject::connect(&state, &AppState::currentRefreshStatusChanged, &state,
                         [this] { statusLines.push_back(state_.currentRefreshStatus()); });
        QObject::connect(&state, &AppState::lastErrorChanged, &state, [this] {
            if (state_.lastError()) {
                errors.push_back(*state_.lastError());
            }
        });
    }

    std::vector<std::string> statusLines;
    std::vector<std::string> errors;

private:
    AppState& state_;
};

}  // namespace outlayer::test
