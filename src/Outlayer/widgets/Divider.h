#pragma once

#include <QWidget>

namespace outlayer {

// The toolkit's padding where a view asks for "the default" one, in layout units.
inline constexpr int kDefaultPadding = 12;

// A one-unit horizontal rule in the desktop's separator colour (the text colour, faint).
class Divider final : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace outlayer
