#pragma once

#include "Outlayer/shell/DBusTrayTypes.h"
#include "Outlayer/shell/TrayMenu.h"

#include <QDBusContext>
#include <QObject>

#include <functional>

namespace outlayer {

// The tray item's menu on the bus ("com.canonical.dbusmenu", one level deep). The panel draws it; we
// keep the model, rebuild it from the provider whenever the panel is about to show it, and run an
// item's action when the panel reports a click on it.
class DBusMenuExporter final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    // Some panels wait for Version forever when it is missing.
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    using Provider = std::function<TrayMenu()>;

    explicit DBusMenuExporter(QObject* parent = nullptr);

    void setProvider(Provider provider);

    // Asks the provider for the menu; when it differs from the one shown, takes a new revision and
    // announces it. Returns whether it changed.
    bool rebuild();

    const TrayMenu& menu() const { return menu_; }
    uint revision() const { return revision_; }

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                outlayer::DBusMenuLayoutItem& layout);
    Q_SCRIPTABLE outlayer::DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                                        const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const outlayer::DBusMenuEventList& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const outlayer::DBusMenuItemPropertiesList& updatedProps,
                                             const outlayer::DBusMenuItemKeysList& removedProps);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

    // Not on the bus: the panel is about to open the menu (before the provider is asked).
    void menuAboutToShow();

private:
    bool knownId(int id) const;
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    bool activate(int id);

    Provider provider_;
    TrayMenu menu_;
    uint revision_ = 1;
    // AboutToShow came for the opening under way: its "opened" event announces nothing again.
    bool openingAnnounced_ = false;
};

}  // namespace outlayer
