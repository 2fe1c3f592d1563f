#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;

namespace outlayer {

// The face of the application on a desktop without any tray: a small window with the title that
// takes the same clicks as the tray item. The user closing it only minimizes it, so it cannot be lost.
class TrayWindow final : public QWidget {
    Q_OBJECT

public:
    explicit TrayWindow(const QString& applicationName, QWidget* parent = nullptr);

    void setTitle(const QString& marker, std::optional<QColor> markerColour, const QString& text,
                  std::optional<QColor> textColour);
    QString titleText() const;
    QString markerText() const;

signals:
    // Left click: the point under the window's centre where a popup should hang.
    void clicked(QPoint anchor);
    void contextMenuRequested(QPoint at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLabel* marker_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace outlayer
