// The application's shell, side by side with a minimal Qt tray program in one run:
// - StartToCachedTitle: from the start-up sequence to the cached dashboard's amount in the tray item
//   (goal: under 300 ms);
// - IdleProcesses: the application and the yardstick (bench/yardstick: an icon and a menu, linking
//   Qt Widgets alone) started, left idle, then their resident and proportional memory (goal: the
//   application at most 1.5 times the yardstick's) and their wake-ups per minute, counted as
//   context switches of all their threads (goal: none beyond the armed schedule timers, which fire
//   hours apart).
// Run it inside scripts/with-test-keyring: the application reads its secrets from the keyring. With
// a display (and a panel) in the environment both programs use it; without one, the offscreen
// platform.
#include "Outlayer/app/AppState.h"
#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/shell/AppDelegate.h"
#include "Outlayer/shell/SystemEvents.h"
#include "Outlayer/shell/TrayPresence.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/storage/KeychainSecretsStore.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "OutlayerKit/wire/OLDefaults.h"
#include "standin/DemoStandin.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace outlayer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The user's folders in a throwaway one, a demo account with its key in the keyring, the stand-in's
// URL stored as the base URL and its dashboard in the cache file.
struct Setup {
    test::TemporaryDirectory folder;
    std::unique_ptr<standin::DemoStandin> demo;

    Setup() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            ::setenv(name, (folder.path() / name).c_str(), 1);
        }
        standin::DemoStandin::Options options;
        options.vaultIterations = 1000;
        demo = std::make_unique<standin::DemoStandin>(options);
        auto secrets = std::make_shared<KeychainSecretsStore>(std::string(developmentBundleIdentifier));
        secrets->write(SecretItem::apiKey, demo->apiKey());
        secrets->write(SecretItem::vaultPassword, demo->vaultPassword());
        auto settings = std::make_shared<SettingsStore>(std::make_shared<SettingsFile>(SettingsFile::defaultPath()),
                                                        std::string(OLDefaults::devAPIURL));
        settings->setBaseURL(demo->service().baseURL());
        AppState state(secrets, settings, CacheStore(), std::make_shared<CurlTransport>());
        QCoro::waitFor(state.syncDisplay());
    }
};

void StartToCachedTitle(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        ShutdownCoordinator shutdown;
        SystemEvents events(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        TrayPresence tray(QDBusConnection::sessionBus());
        const auto start = Clock::now();
        AppDelegate delegate(shutdown, events, tray, AppDelegate::minimalViews());
        delegate.launchApplication();
        tray.start();
        const auto shown = Clock::now();
        if (tray.title().text == QStringLiteral("—")) {
            state.SkipWithError("the cached dashboard's amount was not in the title");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        // Let the start-up's own dashboard load finish before the next round.
        QEventLoop loop;
        QObject::connect(&delegate, &AppDelegate::initialTaskFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
BENCHMARK(StartToCachedTitle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Resident and proportional memory in kB and context switches per thread, from /proc.
struct Usage {
    double rssKB = 0;
    double pssKB = 0;
    std::map<QString, double> switches;

    // Switches since `before`, of the threads alive at both samples (a pool thread that ends while
    // idle is not a wake-up).
    double switchesSince(const Usage& before) const {
        double sum = 0;
        for (const auto& [task, count] : switches) {
            if (const auto found = before.switches.find(task); found != before.switches.end()) {
                sum += count - found->second;
            }
        }
        return sum;
    }
};

double statusField(const QString& path, const QByteArray& field) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    double sum = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            sum += line.mid(field.size()).trimmed().split(' ').value(0).toDouble();
        }
    }
    return sum;
}

// Resident kB by what is mapped (a library, the program, the heap; anonymous mappings as one).
std::map<QString, double> residentByMapping(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    std::map<QString, double> result;
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    QString mapping;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            mapping = fields.size() > 5 ? QString::fromUtf8(fields[5]) : QStringLiteral("[anonymous]");
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            result[QFileInfo(mapping).fileName().isEmpty() ? mapping : QFileInfo(mapping).fileName()] +=
                fields[1].toDouble();
        }
    }
    return result;
}

// What the application holds beyond the yardstick, largest first, down to 100 kB.
void printResidentDifference(qint64 app, qint64 minimal) {
    const std::map<QString, double> appMappings = residentByMapping(app);
    std::map<QString, double> minimalMappings = residentByMapping(minimal);
    std::vector<std::pair<double, QString>> extra;
    for (const auto& [name, kB] : appMappings) {
        extra.emplace_back(kB - minimalMappings[name], name);
    }
    std::sort(extra.rbegin(), extra.rend());
    std::fprintf(stderr, "resident kB the application holds beyond the yardstick:\n");
    for (const auto& [kB, name] : extra) {
        if (kB >= 100) {
            std::fprintf(stderr, "  %8.0f  %s\n", kB, qPrintable(name));
        }
    }
}

Usage usage(qint64 pid) {
    Usage result;
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    result.rssKB = statusField(base + QStringLiteral("/status"), "VmRSS:");
    result.pssKB = statusField(base + QStringLiteral("/smaps_rollup"), "Pss:");
    for (const QString& task : QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = base + QStringLiteral("/task/") + task + QStringLiteral("/status");
        result.switches[task] =
            statusField(status, "voluntary_ctxt_switches:") + statusField(status, "nonvoluntary_ctxt_switches:");
    }
    return result;
}

void IdleProcesses(benchmark::State& state) {
    Setup setup;
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const auto idleWindow = 30s;
    for (auto _ : state) {
        QProcess application;
        QProcess minimal;
        for (QProcess* process : {&application, &minimal}) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            if (!display) {
                environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            }
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        application.start(QStringLiteral(OUTLAYER_APP_BINARY), {});
        minimal.start(QStringLiteral(OUTLAYER_MINIMAL_TRAY), {});
        if (!application.waitForStarted() || !minimal.waitForStarted()) {
            state.SkipWithError("a program did not start");
            return;
        }
        // Both settle (the application loads its dashboard), then idle.
        QThread::sleep(10);
        const Usage appBefore = usage(application.processId());
        const Usage minimalBefore = usage(minimal.processId());
        QThread::sleep(std::chrono::seconds(idleWindow).count());
        const Usage appAfter = usage(application.processId());
        const Usage minimalAfter = usage(minimal.processId());
        const double perMinute = 60.0 / std::chrono::duration<double>(idleWindow).count();
        state.counters["app_rss_kB"] = appAfter.rssKB;
        state.counters["minimal_rss_kB"] = minimalAfter.rssKB;
        state.counters["rss_ratio"] = minimalAfter.rssKB > 0 ? appAfter.rssKB / minimalAfter.rssKB : 0;
        state.counters["app_pss_kB"] = appAfter.pssKB;
        state.counters["minimal_pss_kB"] = minimalAfter.pssKB;
        state.counters["pss_ratio"] = minimalAfter.pssKB > 0 ? appAfter.pssKB / minimalAfter.pssKB : 0;
        state.counters["app_wakeups_per_min"] = appAfter.switchesSince(appBefore) * perMinute;
        state.counters["minimal_wakeups_per_min"] = minimalAfter.switchesSince(minimalBefore) * perMinute;
        printResidentDifference(application.processId(), minimal.processId());
        for (QProcess* process : {&application, &minimal}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
}
BENCHMARK(IdleProcesses)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
