#pragma once

#include <QWidget>

class QTimer;

namespace outlayer {

// An indeterminate progress spinner of the small control size: a three-quarter ring in the secondary
// foreground colour that turns while the widget is visible.
class ProgressSpinner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int smallSize = 16;

    explicit ProgressSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {smallSize, smallSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

}  // namespace outlayer
