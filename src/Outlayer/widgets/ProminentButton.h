#pragma once

#include <QPushButton>

namespace outlayer {

// The accent-filled default button: the selection colour behind the selected-text colour, in any
// palette. The desktop's own style draws a default button barely apart from the others.
class ProminentButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace outlayer
