#pragma once

// A state object wired to a stand-in service, a temporary settings file and cache folder, an
// in-memory keyring whose reads can be made to fail, a screen-lock flag, a clock, a recording
// crash-report client and the system log's lines.

#include "Outlayer/app/AppState.h"
// The diagnostics tests' recording client (under tests/, beside those tests).
#include "OutlayerKit/diagnostics/FakeCrashReportClient.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/storage/FileWriter.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "QtTestSupport.h"
#include "support/MemorySecretsStore.h"
#include "support/TestPaths.h"
#include "standin/StandinService.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace outlayer::test {

using namespace std::chrono_literals;

inline const std::string kAPIKey = "ol_test_key_0123456789";
inline const std::string kVaultPassword = "correct horse battery";

// Two cards with spend, and the account's preferences.
inline standin::AccountData demoAccount() {
    standin::AccountData account;
    account.apiKeys[kAPIKey] = standin::KeyState::active;
    account.primaryCurrency = "EUR";
    account.providers.push_back(standin::ProviderCard{
        .providerID = "openai",
        .displayName = "OpenAI",
        .lastFetchedAt = "2024-05-01T10:00:00Z",
        .lastStatus = "success",
        .lines = {{"gpt-4o", "GPT-4o", 12.5, "USD", std::nullopt, std::nullopt}},
    });
    account.providers.push_back(standin::ProviderCard{
        .providerID = "aws",
        .displayName = "AWS",
        .instanceKey = "prod",
        .instanceLabel = "Production",
        .lastFetchedAt = "2024-05-01T09:00:00Z",
        .lastStatus = "success",
        .lines = {{"ec2", "EC2", 40, "USD", std::nullopt, std::nullopt}},
    });
    return account;
}

struct Harness {
    TemporaryDirectory folder;
    std::shared_ptr<MemorySecretsStore> secrets = std::make_shared<MemorySecretsStore>();
    std::unique_ptr<standin::StandinService> service;
    std::shared_ptr<SettingsStore> settings;
    // The cache's background writer; none writes at once.
    std::shared_ptr<FileWriter> fileWriter;
    bool screenLocked = false;
    AppState::Time clock = std::chrono::system_clock::time_point(std::chrono::seconds(1714557600));
    FakeCrashReportClient reports;
    std::vector<std::string> logLines;

    explicit Harness(standin::AccountData account = demoAccount()) {
        standin::StandinService::Options options;
        options.account = std::move(account);
        service = std::make_unique<standin::StandinService>(std::move(options));
        settings = std::make_shared<SettingsStore>(std::make_shared<SettingsFile>(folder.path() / "settings.json"),
                                                   service->baseURL());
        SystemLog::setSinkForTesting([this](SystemLogType, std::string_view line) { logLines.emplace_back(line); });
    }
    ~Harness() { SystemLog::setSinkForTesting({}); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    std::filesystem::path cacheFolder() const { return folder.path() / "cache"; }
    std::filesystem::path cacheFile() const { return cacheFolder() / CacheStore::fileName; }

    void storeSecrets() {
        secrets->write(SecretItem::apiKey, kAPIKey);
        secrets->write(SecretItem::vaultPassword, kVaultPassword);
    }

    // The state once the configuration pass it starts with has ended.
    std::unique_ptr<AppState> makeState(std::shared_ptr<const HTTPTransport> transport = std::make_shared<CurlTransport>()) {
        auto state = makeStateAtOnce(std::move(transport));
        settlePasses(*state);
        return state;
    }
    // The state as its constructor leaves it, its first configuration pass still out.
    std::unique_ptr<AppState> makeStateAtOnce(std::shared_ptr<const HTTPTransport> transport = std::make_shared<CurlTransport>()) {
        AppState::Probes probes{[this] { return screenLocked; }, [this] { return clock; }};
        return std::make_unique<AppState>(secrets, settings, CacheStore(cacheFolder(), fileWriter),
                                          std::move(transport), std::move(probes));
    }

    // Runs the event loop until no configuration pass is out.
    static void settlePasses(AppState& state) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (state.configurationPassInFlight() && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        }
    }

    // The requests of one route that reached the stand-in.
    std::size_t requestCount(const std::string& route) const {
        std::size_t count = 0;
        for (const standin::RecordedRequest& request : service->requests()) {
            count += request.route == route ? 1 : 0;
        }
        return count;
    }

    // Error events sent under the operation.
    std::size_t reportsUnder(const std::string& operation) const {
        std::size_t count = 0;
        for (const CrashReportEvent& event : reports.events) {
            const auto tag = event.tags.find("operation");
            count += tag != event.tags.end() && tag->second == operation ? 1 : 0;
        }
        return count;
    }

    // Lines of the system log that begin with `prefix`.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : logLines) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }
};

// Runs a task to its end on the event loop (also for values without a default).
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

inline void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

}  // namespace outlayer::test
