#pragma once

#include "Outlayer/settings/FieldStatus.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace outlayer {

// The status beside a settings action: nothing when idle, a busy bar while verifying, a green check
// mark on success, the failure's sentence in red (plain text, at most two lines).
class FieldStatusIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit FieldStatusIndicator(QWidget* parent = nullptr);

    void setStatus(const FieldStatus& status);
    const FieldStatus& status() const noexcept { return status_; }

    // The system's green and red, for the window's light or dark look.
    static QColor successColor(const QPalette& palette);
    static QColor failureColor(const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();

    FieldStatus status_ = FieldStatus::idle();
    QProgressBar* busy_;
    QLabel* checkMark_;
    QLabel* message_;
};

}  // namespace outlayer
