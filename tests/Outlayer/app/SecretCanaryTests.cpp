// A planted API key and vault password never leave the keyring through a log line, the cache file,
// the settings file, a report or a text on screen, through the flows that handle them.
#include "RefreshTestSupport.h"

#include "Outlayer/app/PushRegistrar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace outlayer {
namespace {

using namespace test;

// The search below looks for these exact strings. The saves feed padded and altered copies as
// well, so the paths that handle malformed input get exercised too.
const std::string kCanaryKey = "ol_canary_KEY_7f3a9c21";
const std::string kCanaryPassword = "canary-vault-PW-5521";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which is
// why the cache text is asserted non-empty before it is searched.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SecretCanary, NeitherSecretAppearsAnywhereOutsideTheKeyring) {
    standin::AccountData account = refreshAccount();
    // The account holds the canary key as an active key and a vault sealed with the canary
    // password, so the refreshes run code that uses both secrets.
    account.apiKeys[kCanaryKey] = standin::KeyState::active;
    account.vault = standin::StoredVault{sealedVault(kCanaryPassword), 1, std::nullopt};
    Harness harness(std::move(account));
    auto state = makeRefreshState(harness);
    ShownTexts shown(*state);
    std::vector<std::string> answers;
    // Keeps only answers that carry text, since a nullopt answer has nothing to search.
    const auto keep = [&](const std::optional<std::string>& answer) {
        if (answer) {
            answers.push_back(*answer);
        }
    };
    // The registrar is attached so that clearing the key also runs device cleanup. With the device
    // DELETE failing later on, that cleanup is left pending in the settings, which are then
    // searched as well.
    PushRegistrar registrar(harness.secrets, harness.settings, std::make_shared<CurlTransport>(),
                            std::make_shared<DevicePushContext>(harness.service->baseURL()), "ol.outlayer.menubar",
                            [] { return std::optional(ApsEnvironment::production); }, true);
    state->setPushRegistrar(&registrar);
    registrar.acceptDeviceToken("\x0f\xf0");

    // The key is sent with surrounding whitespace. A password that does not open the vault comes
    // before the right one, so the rejection path's texts are collected too.
    keep(await(state->saveAPIKey(" " + kCanaryKey + "\n")));
    keep(await(state->saveVaultPassword(kCanaryPassword + "x")));
    keep(await(state->saveVaultPassword(kCanaryPassword)));
    ASSERT_EQ(harness.secrets->read(SecretItem::vaultPassword), kCanaryPassword);
    await(state->refresh());
    // Three refreshes with the vault fetch failing, then one with the fetch-runs post failing,
    // push text into the error, status and report paths.
    harness.service->setFault("GET /vault", standin::Fault::withStatus(502));
    for (int run = 0; run < 3; ++run) {
        await(state->refresh());
    }
    harness.service->clearFaults();
    harness.service->setFault("POST /fetch-runs", standin::Fault::withStatus(500));
    await(state->refresh());
    harness.service->clearFaults();
    // The cache is read here, while it still holds data fetched under the canary key, before that
    // key is replaced and cleared.
    const std::string cacheFile = fileText(harness.cacheFile());
    ASSERT_FALSE(cacheFile.empty());
    // A different key is saved, then clearing it meets a failing device DELETE, which leaves the
    // pending cleanup record checked just below.
    keep(await(state->saveAPIKey(kCanaryKey + "-revoked")));
    harness.service->setFault("DELETE /devices/{token}", standin::Fault::withStatus(500));
    keep(await(state->clearAPIKey()));
    ASSERT_TRUE(harness.settings->pendingDeviceCleanup()) << "the flows above reached the cleanup record";
    ASSERT_GE(harness.reportsUnder("refreshNow"), 1u) << "and the reports";
    // The registrar is detached before the scan because it is declared after the state and so is
    // destroyed first.
    state->setPushRegistrar(nullptr);

    // Each entry pairs a place name with its text, so a failing check names where a secret
    // surfaced.
    std::vector<std::pair<std::string, std::string>> places;
    for (const std::string& line : harness.logLines) {
        places.emplace_back("log line", line);
    }
    for (const std::string& line : shown.statusLines) {
        places.emplace_back("status line", line);
    }
    for (const std::string& text : shown.errors) {
        places.emplace_back("error", text);
    }
    for (const std::string& text : answers) {
        places.emplace_back("answer", text);
    }
    for (const CrashReportEvent& event : harness.reports.events) {
        places.emplace_back("report", event.message.value_or(""));
        for (const auto& [name, value] : event.tags) {
            places.emplace_back("report tag " + name, value);
        }
    }
    for (const CrashReportBreadcrumb& crumb : harness.reports.breadcrumbs) {
        places.emplace_back("breadcrumb", crumb.message.value_or(""));
    }
    for (const CrashReportLogRecord& record : harness.reports.records) {
        places.emplace_back("log record", record.body);
    }
    places.emplace_back("cache file", cacheFile);
    places.emplace_back("settings file", fileText(harness.folder.path() / "settings.json"));
    places.emplace_back("menu-bar title", state->menuBarTitle());
    // Guards against the collectors coming back nearly empty, which would let the search pass
    // without proving anything.
    ASSERT_GT(places.size(), 10u);
    // Each text is searched for both secrets whole, so only an exact copy is caught.
    for (const auto& [place, text] : places) {
        EXPECT_EQ(text.find(kCanaryKey), std::string::npos) << place << ": " << text;
        EXPECT_EQ(text.find(kCanaryPassword), std::string::npos) << place << ": " << text;
    }
}

}  // namespace
}  // namespace outlayer
