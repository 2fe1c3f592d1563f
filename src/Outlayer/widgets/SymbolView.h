#pragma once

#include "Outlayer/widgets/NamedColors.h"

#include <QWidget>

#include <string>
#include <string_view>

namespace outlayer {

// One named symbol in a named colour, `size` layout units square, centred in the widget. An empty
// name or a clear colour draws nothing but keeps the space.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string_view name, NamedColor color, int size, QWidget* parent = nullptr);

    void setSymbol(std::string_view name, NamedColor color);
    const std::string& name() const { return name_; }
    NamedColor color() const { return color_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    NamedColor color_;
    int size_;
};

}  // namespace outlayer
