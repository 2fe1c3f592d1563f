#pragma once

#include <QObject>
#include <QPalette>

namespace outlayer {

// Whether the desktop is dark, and a signal when that changes. Qt 6.4 has no colour-scheme hint:
// the palette's window colour decides (lightness below the middle is dark).
class ColorScheme final : public QObject {
    Q_OBJECT

public:
    explicit ColorScheme(QObject* parent = nullptr);

    bool isDark() const { return dark_; }
    static bool isDark(const QPalette& palette);

signals:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    bool dark_ = false;
};

}  // namespace outlayer
