#include "Outlayer/shell/AppDelegate.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/app/PushRegistrar.h"
#include "Outlayer/app/RefreshScheduler.h"
#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/shell/PopupHost.h"
#include "Outlayer/shell/ScheduleTriggers.h"
#include "Outlayer/shell/SettingsWindowController.h"
#include "Outlayer/shell/StatusItemController.h"
#include "Outlayer/shell/TrayPresence.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/net/DeviceHeaderTransport.h"
#include "OutlayerKit/net/DevicePushContext.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/storage/CacheStore.h"
#include "OutlayerKit/storage/KeychainSecretsStore.h"
#include "OutlayerKit/storage/FileWriter.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerKit/wire/OLDefaults.h"
#include "OutlayerUI/push/ApsEnvironment.h"

#include <QLabel>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace outlayer {

namespace {

// How long quitting waits for OAuth token write-backs still running.
constexpr std::chrono::milliseconds pendingWriteBackBound{5000};

// The status line of a build without the dashboard view: the month's amount and what the state
// says now, as plain text.
QWidget* makeStatusView(const PopoverViewSeam& seam) {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* amount = new QLabel(view);
    auto* status = new QLabel(view);
    for (QLabel* label : {amount, status}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QFont large = amount->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    amount->setFont(large);
    layout->addStretch();
    AppState& state = seam.appState;
    const auto redraw = [&state, amount, status] {
        amount->setText(QString::fromStdString(state.menuBarTitle()));
        status->setText(QString::fromStdString(state.lastError().value_or(state.currentRefreshStatus())));
    };
    for (const auto changed : {&AppState::snapshotChanged, &AppState::configStateChanged, &AppState::lastErrorChanged,
                               &AppState::currentRefreshStatusChanged, &AppState::menuBarDisplayModeChanged}) {
        QObject::connect(&state, changed, view, redraw);
    }
    redraw();
    return view;
}

QWidget* makeLaunchAtLoginView(const SettingsViewSeam& seam) {
    auto* view = new QWidget(seam.window);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new LaunchAtLoginSwitch(seam.appState, seam.settingsStore, seam.launchAtLogin, view));
    return view;
}

// A recorded device cleanup first, then the dashboard, then the timers.
QCoro::Task<> initialTask(QPointer<AppDelegate> self, QPointer<PushRegistrar> registrar, QPointer<AppState> state,
                          QPointer<RefreshScheduler> scheduler) {
    if (registrar) {
        co_await registrar->retryPendingDeviceCleanup();
    }
    if (state) {
        co_await state->syncDisplay();
    }
    if (scheduler) {
        scheduler->evaluateSchedule(true);
        scheduler->armDayRolloverTimer();
    }
    if (self) {
        emit self->initialTaskFinished();
    }
}

}  // namespace

AppDelegate::Views AppDelegate::minimalViews() { return Views{makeStatusView, makeLaunchAtLoginView}; }

AppDelegate::AppDelegate(ShutdownCoordinator& shutdown, SystemEvents& systemEvents, TrayPresence& tray, Views views,
                         QObject* parent)
    : QObject(parent), shutdown_(shutdown), systemEvents_(systemEvents), tray_(tray), views_(std::move(views)) {
    assertMainThread();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launchApplication() {
    assertMainThread();
    startCrashReporting();
    recordLifecycleEvent(AppLogEvent::launch());
    const std::optional<std::string> bundleIdentifier = InfoPlist::main().bundleIdentifier();
    variant_ = appVariant(bundleIdentifier);
    if (variant_ == AppVariant::unrecognized) {
        logUnrecognizedAppIdentity(bundleIdentifier);
    }
    const std::string serviceNamespace = logSubsystem(bundleIdentifier);

    auto secrets = std::make_shared<KeychainSecretsStore>(serviceNamespace);
    const std::string defaultBaseURL(variant_ == AppVariant::production ? OLDefaults::apiURL : OLDefaults::devAPIURL);
    // Settings and cache files are written on one thread of their own, never on the GUI thread.
    fileWriter_ = std::make_shared<FileWriter>();
    settingsStore_ = std::make_shared<SettingsStore>(
        std::make_shared<SettingsFile>(SettingsFile::defaultPath(), fileWriter_), defaultBaseURL);
    settingsStore_->adoptAppBuild(InfoPlist::main().versionText());
    CacheStore cacheStore(std::nullopt, fileWriter_);
    auto pushContext = std::make_shared<DevicePushContext>(settingsStore_->baseURL());

    pushRegistrar_ = std::make_unique<PushRegistrar>(
        secrets, settingsStore_, std::make_shared<CurlTransport>(), pushContext, serviceNamespace,
        [] { return apsEnvironment(pushEnvironmentEntitlement().value_or(std::string())); },
        variant_ != AppVariant::unrecognized);
    auto deviceTransport = std::make_shared<DeviceHeaderTransport>(std::make_shared<CurlTransport>(), pushContext);
    appState_ = std::make_unique<AppState>(secrets, settingsStore_, std::move(cacheStore), std::move(deviceTransport));
    appState_->setPushRegistrar(pushRegistrar_.get());
    // Linux has no push service: no device token is ever asked for.

    refreshScheduler_ = std::make_unique<RefreshScheduler>(*appState_, *settingsStore_,
                                                           RefreshScheduler::systemEnvironment(*appState_));
    connectScheduleTriggers(systemEvents_, *refreshScheduler_);
    QPointer<RefreshScheduler> scheduler(refreshScheduler_.get());
    appState_->setOnScheduleChanged([scheduler] {
        if (scheduler) {
            scheduler->reschedule();
        }
    });

    // Distribution packages update the application.
    updater_ = std::make_unique<NoUpdateChannel>(false);
    appState_->setUpdateChannel(updater_.get());

    launchAtLogin_ = std::make_unique<LaunchAtLogin>();
    UpdateChannel& updater = *updater_;
    // Called when the window first opens, long after this sequence: it holds only what the delegate keeps.
    settingsWindowController_ = std::make_unique<SettingsWindowController>([this](QWidget* window) {
        return views_.settings(SettingsViewSeam{*appState_, *settingsStore_, *updater_, *launchAtLogin_, window});
    });

    popup_ = std::make_unique<PopupHost>();
    PopupHost* popup = popup_.get();
    // The dashboard's view is made when the popup first opens: until then the process keeps only the
    // title, which is most of its life in the panel.
    popup_->setContentFactory([this, popup] {
        return views_.popover(PopoverViewSeam{
            *appState_, [this] { openSettings(); }, [popup](int height) { popup->setContentHeight(height); }});
    });

    QPointer<AppState> state(appState_.get());
    StatusItemController::Actions actions{
        .refresh =
            [state] {
                if (state) {
                    // Runs on by itself; the state shows how it went.
                    [[maybe_unused]] QCoro::Task<> running = state->refresh();
                }
            },
        .openSettings = [this] { openSettings(); },
        .checkForUpdates = [&updater] { updater.checkForUpdates(); },
        .canCheckForUpdates = [&updater] { return updater.canCheckForUpdates(); },
        .quit = [this] { shutdown_.shutdown(ShutdownReason::userQuit); },
    };
    statusItemController_ =
        std::make_unique<StatusItemController>(tray_, *popup_, *appState_, std::move(actions), variant_);

    shutdown_.addStep("stop work in flight", [this] { stopWorkInFlight(); });
    shutdown_.addFinalStep("write pending files", [writer = fileWriter_] { writer->drain(); });

    // Nothing works without an API key: on a first run the settings window comes up by itself,
    // once the keyring has said so.
    const auto openSettingsWithoutKey = [this] {
        if (appState_->configState().stateCase() == ConfigState::Case::needsAPIKey) {
            openSettings();
        }
    };
    if (appState_->configurationPassInFlight()) {
        connect(appState_.get(), &AppState::configurationPassEnded, this, openSettingsWithoutKey,
                Qt::SingleShotConnection);
    } else {
        openSettingsWithoutKey();
    }

    // Not awaited: the user may click while it runs.
    [[maybe_unused]] QCoro::Task<> initial =
        initialTask(QPointer<AppDelegate>(this), QPointer<PushRegistrar>(pushRegistrar_.get()), state, scheduler);
}

void AppDelegate::comeForward() {
    assertMainThread();
    if (!appState_ || !statusItemController_) {
        return;
    }
    if (!appState_->configurationKnown()) {
        // The keyring has not answered yet: whether the key is missing is decided when it does.
        connect(appState_.get(), &AppState::configurationPassEnded, this, &AppDelegate::comeForward,
                static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::UniqueConnection));
        return;
    }
    if (appState_->configState().stateCase() == ConfigState::Case::needsAPIKey) {
        openSettings();
    } else {
        statusItemController_->showPopover(std::nullopt);
    }
}

void AppDelegate::openSettings() {
    assertMainThread();
    settingsWindowController_->showWindow();
}

void AppDelegate::stopWorkInFlight() {
    recordLifecycleEvent(AppLogEvent::quit());
    if (pushRegistrar_) {
        pushRegistrar_->cancelInFlightWork();
    }
    if (appState_) {
        appState_->cancelInFlightWork();
    }
    // A refresh token the provider has rotated lives only in the write-back until it reaches the vault:
    // the process waits for those, within a bound, so the next start does not need a reconnect.
    OAuthResolver::waitForPendingWriteBacks(pendingWriteBackBound);
}

}  // namespace outlayer
