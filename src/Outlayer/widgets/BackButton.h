#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace outlayer {

// The way back at the top of a pushed page: a chevron and the name of the page it returns to, in
// the secondary colour without a bezel. A click or the Escape key calls `dismiss` once, which leaves
// the page (the popover's path loses its last route). Escape acts only while the button is on screen,
// so it leaves exactly the page on top.
class BackButton final : public QAbstractButton {
    Q_OBJECT

public:
    BackButton(const QString& destination, std::function<void()> dismiss, QWidget* parent = nullptr);

    const QString& destination() const { return destination_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSymbolSize = 11;
    static constexpr int kSpacing = 3;

    QString destination_;
    std::function<void()> dismiss_;
};

}  // namespace outlayer
