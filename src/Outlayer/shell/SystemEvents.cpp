/*
 * Turns logind, the screen savers, timedated, the zone file and clock jumps into Qt signals,
 * connecting in the constructor only to the sources that are there. Sleep and shutdown from logind
 * map straight to signals. Lock and activity come from the caller's own session, which is found
 * asynchronously and then followed. They pass through noteLocked and noteActive, which keep the
 * last known state so that an unlock or an activation is emitted only on a change. Zone changes
 * from timedated or from the localtime file both end in checkTimeZone, which compares the host's
 * zone id with the last one and moves ICU's default zone when they differ.
 */
#include "Outlayer/shell/SystemEvents.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/ClockChangeWatcher.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <ctime>
#include <memory>

#include <unistd.h>

namespace outlayer {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");

std::string zoneIdOf(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

// Asks ICU to detect the host's zone from the system; an empty id stands for no answer.
std::string icuHostZoneId() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    return zone ? zoneIdOf(*zone) : std::string();
}

std::string icuDefaultZoneId() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return zone ? zoneIdOf(*zone) : std::string();
}

}  // namespace

SystemEvents::SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : SystemEvents(std::move(systemBus), std::move(sessionBus), Options{}, parent) {}

SystemEvents::SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, Options options, QObject* parent)
    : QObject(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)), options_(std::move(options)) {
    assertMainThread();
    // An empty hostZoneId falls back to ICU's detection; a caller may pass its own.
    if (!options_.hostZoneId) {
        options_.hostZoneId = icuHostZoneId;
    }
    // ICU's default at start is the id later checks compare against, so a first check that finds
    // the same zone emits nothing.
    zoneId_ = icuDefaultZoneId();

    // Without a system bus, neither logind nor timedated is asked; the zone file and the clock are
    // still watched below.
    if (system_.isConnected()) {
        watchLogind();
        watchTimedate();
    } else {
        SystemLog::write(SystemLogType::standard,
                         "system events: no system bus; sleep, session and time-zone events of the system are not watched");
    }
    // The screen savers are on the session bus; without it, only logind reports the lock.
    if (session_.isConnected()) {
        watchScreenSavers();
    }
    watchLocaltime();
    // The clock watcher is a child of this object, and its signal is forwarded unchanged.
    if (options_.watchClock) {
        clock_ = new ClockChangeWatcher(this);
        connect(clock_, &ClockChangeWatcher::clockChanged, this, &SystemEvents::clockChanged);
    }
}

SystemEvents::~SystemEvents() = default;

// Blocking calls to the bus daemon: a service counts when it is registered now or can be
// activated; a bus without its interface counts as having none.
bool SystemEvents::serviceAvailable(QDBusConnection& bus, const QString& service) {
    QDBusConnectionInterface* interface = bus.interface();
    if (interface == nullptr) {
        return false;
    }
    if (interface->isServiceRegistered(service).value()) {
        return true;
    }
    // Services started on demand (timedated) are not running until someone asks them something.
    return interface->activatableServiceNames().value().contains(service);
}

void SystemEvents::watchLogind() {
    if (!serviceAvailable(system_, kLogind)) {
        SystemLog::write(SystemLogType::standard, "system events: no logind; sleep and session events are not watched");
        return;
    }
    system_.connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
    system_.connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"), this,
                    SLOT(onPrepareForShutdown(bool)));
    system_.connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("SessionRemoved"), this,
                    SLOT(onSessionRemoved(QString, QDBusObjectPath)));

    // Our own session: by process first, then logind's name for the caller's session.
    auto askSession = [this](const QString& method, const QVariant& argument, std::function<void()> otherwise) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kLogindPath, kLogindManager, method);
        call << argument;
        // The watcher is parented to this object and removed with deleteLater once it has
        // finished.
        auto* pending = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, otherwise = std::move(otherwise)](QDBusPendingCallWatcher* watcher) {
                    watcher->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                    if (!reply.isError()) {
                        followSession(reply.value().path());
                    } else if (otherwise) {
                        otherwise();
                    } else {
                        SystemLog::write(SystemLogType::standard,
                                         "system events: not in a logind session; lock and activity are not watched");
                    }
                });
    };
    // By process first; if logind knows no session for this pid, a second call asks for the "auto"
    // session, and that call has no fallback, so its failure is logged.
    askSession(QStringLiteral("GetSessionByPID"), QVariant::fromValue(static_cast<uint>(::getpid())),
               [askSession] { askSession(QStringLiteral("GetSession"), QStringLiteral("auto"), nullptr); });
}

void SystemEvents::followSession(const QString& path) {
    // Stored first: onSessionRemoved compares against it, and the property reads use it as their
    // object path.
    sessionPath_ = path;
    system_.connect(kLogind, path, kLogindSession, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    system_.connect(kLogind, path, kLogindSession, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
    system_.connect(kLogind, path, kProperties, kPropertiesChanged, this,
                    SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    emit sessionFollowed();
}

void SystemEvents::watchScreenSavers() {
    // Whichever of these runs; a name that is absent now costs one match rule and may appear later.
    struct Saver {
        QString service;
        QString path;
    };
    // Each service name also serves as the interface name of its ActiveChanged signal.
    const Saver savers[] = {
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver")},
        {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")},
    };
    for (const Saver& saver : savers) {
        session_.connect(saver.service, saver.path, saver.service, QStringLiteral("ActiveChanged"), this,
                         SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void SystemEvents::watchTimedate() {
    if (!serviceAvailable(system_, kTimedate)) {
        SystemLog::write(SystemLogType::standard, "system events: no timedated; time-zone changes come from the zone file only");
        return;
    }
    // Only the Timezone property matters here; the slot drops the other changes.
    system_.connect(kTimedate, kTimedatePath, kProperties, kPropertiesChanged, this,
                    SLOT(onTimedatePropertiesChanged(QString, QVariantMap, QStringList)));
}

void SystemEvents::watchLocaltime() {
    localtimeWatch_ = new QFileSystemWatcher(this);
    const QFileInfo file(options_.localtimePath);
    // The file is replaced, not written, when the zone changes: its folder is watched too.
    localtimeWatch_->addPath(file.absolutePath());
    // A file that does not exist yet is added later by the folder handler.
    if (file.exists()) {
        localtimeWatch_->addPath(file.absoluteFilePath());
    }
    // Every event ends in checkTimeZone, which returns early when the id has not changed, so extra
    // events cost nothing more.
    connect(localtimeWatch_, &QFileSystemWatcher::fileChanged, this, [this] { checkTimeZone(); });
    connect(localtimeWatch_, &QFileSystemWatcher::directoryChanged, this, [this] {
        const QFileInfo watched(options_.localtimePath);
        // After a replacement the watcher no longer holds the file, so the new file is added
        // again; the contains test keeps it from being added twice.
        if (watched.exists() && !localtimeWatch_->files().contains(watched.absoluteFilePath())) {
            localtimeWatch_->addPath(watched.absoluteFilePath());
        }
        checkTimeZone();
    });
}

void SystemEvents::checkTimeZone() {
    ::tzset();
    // tzset makes the C library read TZ and the zone file again before the host's zone is read.
    const std::string id = options_.hostZoneId();
    // An empty id keeps the current zone. Example: the default is "Europe/Berlin" and the file now
    // names "America/New_York"; the ids differ, so ICU's default becomes New York and one
    // timeZoneChanged goes out, and a later event with the same file returns here.
    if (id.empty() || id == zoneId_) {
        return;
    }
    zoneId_ = id;
    // adoptDefault takes ownership of the created zone.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    emit timeZoneChanged();
}

void SystemEvents::noteLocked(bool locked) {
    // Logind and the screen saver both report one unlock; it is announced once.
    const bool wasUnlocked = locked_ == false;
    locked_ = locked;
    if (!locked && !wasUnlocked) {
        emit screenUnlocked();
    }
}

void SystemEvents::noteActive(bool active) {
    // Only a change to active emits; an empty state counts as not active, so a first report of
    // active emits.
    const bool wasActive = active_ == true;
    active_ = active;
    if (active && !wasActive) {
        emit sessionActivated();
    }
}

void SystemEvents::onPrepareForSleep(bool starting) {
    assertMainThread();
    // True arrives before sleep, false after waking.
    if (starting) {
        emit aboutToSleep();
    } else {
        emit wokeUp();
    }
}

void SystemEvents::onPrepareForShutdown(bool starting) {
    assertMainThread();
    if (starting) {
        emit systemShuttingDown();
    }
}

void SystemEvents::onSessionRemoved(const QString& id, const QDBusObjectPath& path) {
    Q_UNUSED(id);
    assertMainThread();
    // Only the followed session counts; while its path is still empty, every removal is ignored.
    if (!sessionPath_.isEmpty() && path.path() == sessionPath_) {
        emit sessionEnded();
    }
}

void SystemEvents::onSessionLock() {
    assertMainThread();
    noteLocked(true);
}

void SystemEvents::onSessionUnlock() {
    assertMainThread();
    noteLocked(false);
}

void SystemEvents::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList& invalidated) {
    assertMainThread();
    if (interface != kLogindSession) {
        return;
    }
    // Values sent with the signal are used at once.
    if (changed.contains(QStringLiteral("LockedHint"))) {
        noteLocked(changed.value(QStringLiteral("LockedHint")).toBool());
    }
    if (changed.contains(QStringLiteral("Active"))) {
        noteActive(changed.value(QStringLiteral("Active")).toBool());
    }
    // Properties announced without their value are read.
    for (const QString& name : invalidated) {
        if (name != QLatin1String("LockedHint") && name != QLatin1String("Active")) {
            continue;
        }
        // One asynchronous Get per invalidated name, on the followed session's path; a failed read
        // is dropped, and the state keeps its last value.
        QDBusMessage get = QDBusMessage::createMethodCall(kLogind, sessionPath_, kProperties, QStringLiteral("Get"));
        get << kLogindSession << name;
        auto* pending = new QDBusPendingCallWatcher(system_.asyncCall(get), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (reply.isError()) {
                return;
            }
            const bool value = reply.value().variant().toBool();
            if (name == QLatin1String("LockedHint")) {
                noteLocked(value);
            } else {
                noteActive(value);
            }
        });
    }
}

void SystemEvents::onScreenSaverActiveChanged(bool active) {
    assertMainThread();
    // An active screen saver counts as locked and an inactive one as unlocked, through the same
    // check as logind's reports.
    noteLocked(active);
}

void SystemEvents::onTimedatePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    assertMainThread();
    if (interface != kTimedate) {
        return;
    }
    // The message may carry the new zone or only mark it invalid; either way the id is read from
    // the host, not from the message.
    if (changed.contains(QStringLiteral("Timezone")) || invalidated.contains(QStringLiteral("Timezone"))) {
        checkTimeZone();
    }
}

}  // namespace outlayer
