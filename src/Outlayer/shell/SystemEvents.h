#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

class QFileSystemWatcher;

namespace outlayer {

class ClockChangeWatcher;

// The desktop's moments that matter to the schedule, as Qt signals on the GUI thread: sleep and
// wake, screen unlock, the session becoming active again, the wall clock and the time zone changing,
// and the system or the session ending. Sources that are absent are not watched (one log line each).
class SystemEvents final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString localtimePath = QStringLiteral("/etc/localtime");
        // The host's zone as an id; the default asks ICU, which reads TZ and /etc/localtime.
        std::function<std::string()> hostZoneId;
        bool watchClock = true;
    };

    SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);
    SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, Options options, QObject* parent = nullptr);
    ~SystemEvents() override;

    // The logind session whose lock and activity are followed, once known ("" before).
    QString sessionPath() const { return sessionPath_; }

signals:
    void aboutToSleep();
    void wokeUp();
    void screenUnlocked();
    void sessionActivated();
    void clockChanged();
    // After ICU's default zone has been set to the new one.
    void timeZoneChanged();
    void systemShuttingDown();
    void sessionEnded();
    // The logind session is known and followed (tests wait for it).
    void sessionFollowed();

private slots:
    // Bus signals, connected by signature text as Qt D-Bus requires.
    void onPrepareForSleep(bool starting);
    void onPrepareForShutdown(bool starting);
    void onSessionRemoved(const QString& id, const QDBusObjectPath& path);
    void onSessionLock();
    void onSessionUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);
    void onTimedatePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool serviceAvailable(QDBusConnection& bus, const QString& service);
    void watchLogind();
    void followSession(const QString& path);
    void watchScreenSavers();
    void watchTimedate();
    void watchLocaltime();
    void noteLocked(bool locked);
    void noteActive(bool active);
    void checkTimeZone();

    QDBusConnection system_;
    QDBusConnection session_;
    Options options_;
    QString sessionPath_;
    std::optional<bool> locked_;
    std::optional<bool> active_;
    std::string zoneId_;
    ClockChangeWatcher* clock_ = nullptr;
    QFileSystemWatcher* localtimeWatch_ = nullptr;
};

}  // namespace outlayer
