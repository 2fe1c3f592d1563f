#pragma once

#include <QObject>

class QWidget;

namespace outlayer {

// Tells when any window of the application is about to close: a top-level window or dialog that
// receives a close event. Menus, tool tips and other popups are not windows in this sense.
class WindowCloseWatcher final : public QObject {
    Q_OBJECT

public:
    // The one watcher, filtering the application's events from its first use.
    static WindowCloseWatcher& instance();

signals:
    void windowWillClose(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowCloseWatcher();
};

}  // namespace outlayer
