#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>

class QPushButton;

namespace outlayer {

class StyledLabel;
class SymbolView;

// The layout the popover's full-page notices share: between two flexible spaces, a large symbol in
// the secondary colour, a headline, a centred body that wraps onto all its lines, and the button
// "Open Settings". Reads no state and reports no height.
class FullPageNotice : public QWidget {
    Q_OBJECT

public:
    struct Slots {
        std::string_view symbol;
        QString title;
        QString body;
        // The accent-filled default look; otherwise the ordinary button.
        bool prominentButton = false;
    };

    FullPageNotice(const Slots& content, std::function<void()> openSettings, QWidget* parent = nullptr);

    const SymbolView& symbol() const { return *symbol_; }
    const StyledLabel& title() const { return *title_; }
    const StyledLabel& body() const { return *body_; }
    QPushButton& button() const { return *button_; }

private:
    SymbolView* symbol_;
    StyledLabel* title_;
    StyledLabel* body_;
    QPushButton* button_;
    std::function<void()> openSettings_;
};

}  // namespace outlayer
