#pragma once

#include <QAbstractButton>
#include <QString>

#include <string>
#include <string_view>

class QTimer;

namespace outlayer {

// An icon-only button without a bezel: a named symbol in the secondary colour (tertiary while
// disabled), its text the tool tip and the accessible name. While busy it shows a small spinning
// indicator instead of the symbol.
class SymbolButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSymbolSize = 14;

    SymbolButton(std::string_view symbol, const QString& help, QWidget* parent = nullptr);

    void setSymbol(std::string_view symbol, const QString& help);
    const std::string& symbol() const { return symbol_; }
    const QString& help() const { return help_; }

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QString help_;
    bool busy_ = false;
    int spinnerStep_ = 0;
    QTimer* spinner_;
};

}  // namespace outlayer
