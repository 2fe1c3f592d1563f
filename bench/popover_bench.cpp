// The popover with 200 services against the stand-in, drawn offscreen: one frame is the work of one
// change (building or rebuilding the pages) plus one full drawing of the popover. Target: every frame
// under 50 ms ("frame_ms").
#include "Outlayer/app/AppState.h"
#include "Outlayer/popover/OtherDonutView.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListFooter.h"
#include "Outlayer/popover/ServiceListView.h"
#include "Outlayer/widgets/SymbolButton.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "standin/StandinService.h"
#include "support/MemorySecretsStore.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace outlayer;
using Clock = std::chrono::steady_clock;

const std::string apiKey = "ol_bench_key_0123456789";

standin::AccountData twoHundredServices() {
    standin::AccountData account;
    account.apiKeys[apiKey] = standin::KeyState::active;
    for (int i = 0; i < 200; ++i) {
        account.providers.push_back(standin::ProviderCard{
            .providerID = "p" + std::to_string(i),
            .displayName = "Service " + std::to_string(i),
            .lastFetchedAt = "2024-05-01T10:00:00Z",
            .lastStatus = i % 17 == 0 ? "failed" : "success",
            .lines = {{"m", "Model", 5.0 + (i * 37) % 400, i % 10 == 0 ? "EUR" : "USD", std::nullopt, std::nullopt}},
        });
    }
    return account;
}

struct Setup {
    test::TemporaryDirectory folder;
    std::unique_ptr<standin::StandinService> service;
    std::unique_ptr<AppState> state;

    Setup() {
        standin::StandinService::Options options;
        options.account = twoHundredServices();
        service = std::make_unique<standin::StandinService>(std::move(options));
        auto secrets = std::make_shared<test::MemorySecretsStore>();
        secrets->write(SecretItem::apiKey, apiKey);
        auto settings = std::make_shared<SettingsStore>(std::make_shared<SettingsFile>(folder.path() / "settings.json"),
                                                        service->baseURL());
        AppState::Probes probes{[] { return false; }, [] { return std::chrono::system_clock::now(); }};
        state = std::make_unique<AppState>(std::move(secrets), std::move(settings), CacheStore(folder.path() / "cache"),
                                           std::make_shared<CurlTransport>(), std::move(probes));
        QCoro::waitFor(state->recomputeConfigState());
        QCoro::waitFor(state->syncDisplay());
        // The tray item's title formats the month's spend as the application starts, which loads the
        // process's currency table once; the popup never opens before that.
        benchmark::DoNotOptimize(state->menuBarTitle());
    }

    std::unique_ptr<PopoverRootView> popover() const {
        auto root = std::make_unique<PopoverRootView>(*state, [] {});
        root->setServiceListPage([](PopoverRootView& view) {
            return std::make_unique<ServiceListView>(view, ServiceListView::Actions{[](const ServiceItem&) {}, [] {}});
        });
        root->move(3000, 3000);
        return root;
    }
};

std::unique_ptr<Setup> instance;

Setup& setup() {
    if (!instance) {
        instance = std::make_unique<Setup>();
    }
    return *instance;
}

// One turn of the application's event loop. Outside a running loop Qt keeps the widgets the pages
// dropped with deleteLater() alive (and listening to the state) for good; the application's loop
// deletes them, so the turn does too.
void processEvents(int maxMs = 0) {
    QApplication::processEvents(QEventLoop::AllEvents, maxMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One frame: the change, then everything it left to lay out and draw in the window it returns.
double frame(const std::function<QWidget&()>& change) {
    const auto start = Clock::now();
    QWidget& window = change();
    processEvents();
    benchmark::DoNotOptimize(window.grab());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until the condition holds (a guard of 30 s against a hang).
bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired()) {
        processEvents(10);
    }
    return condition();
}

// Opening the popup: the root and its page built, shown and drawn; then the frame that shows the
// dashboard the page reloads as it appears (the reload itself runs between the two, unmeasured).
// Returns the worse of the two frames; nothing when the dashboard does not load. Outside the timed
// loop there is no `benchState` to pause.
std::optional<double> openPopup(Setup& shared, benchmark::State* benchState) {
    int loads = 0;
    const QMetaObject::Connection counted =
        QObject::connect(shared.state.get(), &AppState::snapshotChanged, [&loads] { ++loads; });
    std::unique_ptr<PopoverRootView> root;
    double worst = frame([&]() -> QWidget& {
        root = shared.popover();
        root->show();
        return *root;
    });
    if (benchState != nullptr) {
        benchState->PauseTiming();
    }
    const bool loaded = waitFor([&] { return loads > 0; });
    if (benchState != nullptr) {
        benchState->ResumeTiming();
    }
    QObject::disconnect(counted);
    if (!loaded) {
        return std::nullopt;
    }
    return std::max(worst, frame([&]() -> QWidget& { return *root; }));
}

// The process's first popup also pays for what Qt sets up once (style, fonts, glyphs): reported on
// its own as first_open_ms, outside the per-frame figure.
void OpenPopup(benchmark::State& benchState) {
    Setup& shared = setup();
    std::optional<double> first;
    if (static bool opened = false; !opened) {
        opened = true;
        first = openPopup(shared, nullptr);
    }
    double worst = 0;
    for (auto _ : benchState) {
        const std::optional<double> opened = openPopup(shared, &benchState);
        if (!opened) {
            benchState.SkipWithError("the dashboard did not load");
            return;
        }
        worst = std::max(worst, *opened);
    }
    benchState.counters["frame_ms"] = worst;
    if (first) {
        benchState.counters["first_open_ms"] = *first;
    }
}
BENCHMARK(OpenPopup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Switching pages in an open popup: into Other and back, to the list and back to the donuts.
void SwitchPages(benchmark::State& benchState) {
    Setup& shared = setup();
    std::unique_ptr<PopoverRootView> root = shared.popover();
    root->show();
    processEvents();
    auto* page = qobject_cast<ServiceListView*>(root->rootPage());
    if (page == nullptr) {
        benchState.SkipWithError("no service list page");
        return;
    }
    double intoOther = 0;
    double backToList = 0;
    double toList = 0;
    double toDonuts = 0;
    double reload = 0;
    for (auto _ : benchState) {
        intoOther = std::max(intoOther, frame([&]() -> QWidget& {
            root->path().append(PopoverRoute::other("USD"));
            return *root;
        }));
        int loads = 0;
        const QMetaObject::Connection counted =
            QObject::connect(shared.state.get(), &AppState::snapshotChanged, [&loads] { ++loads; });
        backToList = std::max(backToList, frame([&]() -> QWidget& {
            root->path().removeLast();
            return *root;
        }));
        // The list page reloads the dashboard as it appears again; the frame that shows the result is
        // part of the work.
        reload = std::max(reload, frame([&]() -> QWidget& {
            waitFor([&] { return loads > 0; });
            return *root;
        }));
        QObject::disconnect(counted);
        toList = std::max(toList, frame([&]() -> QWidget& {
            page->footer().listToggle().click();
            return *root;
        }));
        toDonuts = std::max(toDonuts, frame([&]() -> QWidget& {
            page->footer().listToggle().click();
            return *root;
        }));
    }
    benchState.counters["other_ms"] = intoOther;
    benchState.counters["back_ms"] = backToList;
    benchState.counters["list_ms"] = toList;
    benchState.counters["donuts_ms"] = toDonuts;
    // Includes the wait for the stand-in's answers.
    benchState.counters["reload_ms"] = reload;
    const double worst = std::max({intoOther, backToList, toList, toDonuts});
    benchState.counters["frame_ms"] = worst;
}
BENCHMARK(SwitchPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    instance.reset();
    return 0;
}
