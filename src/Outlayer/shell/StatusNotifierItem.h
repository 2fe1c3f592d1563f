#pragma once

#include "Outlayer/shell/DBusTrayTypes.h"

#include <QDBusObjectPath>
#include <QObject>

namespace outlayer {

// The tray item on the bus ("org.kde.StatusNotifierItem"), with the label extension that panels of
// the indicator family draw beside the icon. Holds what the panel reads; TrayPresence owns it,
// registers it and turns its method calls into its own signals.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(outlayer::SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(outlayer::SniIconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(outlayer::SniIconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(outlayer::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    StatusNotifierItem(QString id, QDBusObjectPath menuPath, QObject* parent = nullptr);

    // The title beside the icon, also the tooltip's heading (for panels that draw no label).
    void setTitle(const QString& title);
    // The tooltip's body.
    void setToolTipText(const QString& text);
    // The icon as a theme name (with the folder holding it) and as images.
    void setIcon(const QString& iconName, const QString& themePath, const SniIconPixmapList& pixmaps);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return iconThemePath_; }
    QString iconName() const { return iconName_; }
    SniIconPixmapList iconPixmap() const { return iconPixmaps_; }
    QString emptyText() const { return {}; }
    SniIconPixmapList noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return menuPath_; }
    QString label() const { return title_; }
    QString labelGuide() const { return title_; }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);
    // The indicator family's middle click: no point, only the event's time.
    Q_SCRIPTABLE void XAyatanaSecondaryActivate(uint timestamp);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    Q_SCRIPTABLE void XAyatanaNewLabel(const QString& label, const QString& guide);

    // Not on the bus: what the panel asked for, with its screen point ((0, 0) when it gave none).
    void activateRequested(int x, int y);
    void secondaryActivateRequested(int x, int y);
    void contextMenuRequested(int x, int y);

private:
    QString id_;
    QDBusObjectPath menuPath_;
    QString title_;
    QString toolTipText_;
    QString iconName_;
    QString iconThemePath_;
    SniIconPixmapList iconPixmaps_;
};

}  // namespace outlayer
