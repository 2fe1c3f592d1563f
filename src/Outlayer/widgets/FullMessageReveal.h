#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace outlayer {

// Whether one reveal's popover is shown; the caller keeps the truth.
struct RevealBinding {
    std::function<bool()> read;
    std::function<void(bool)> write;
};

// Which row of one list has its popover open, so at most one is open at a time: a row's binding
// reads true when the key is the row's; writing true stores the row's key, false clears it. A list
// with a single revealable view uses one key.
class RevealSelection final : public QObject {
    Q_OBJECT

public:
    explicit RevealSelection(QObject* parent = nullptr);

    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key);

    RevealBinding binding(std::string rowKey);

signals:
    void changed();

private:
    std::optional<std::string> key_;
};

// Makes a view show a longer text in a small popover next to it: a click anywhere on the view flips
// the binding; while it reads true a popover hangs under the view, 396 wide, its content padded 10
// and as tall as the content needs at that width, so a long text wraps and is never cut; moved left or
// up as needed to stay on the screen. Closing the popover otherwise (a click elsewhere) writes false.
// Owned by the view.
class FullMessageReveal final : public QObject {
    Q_OBJECT

public:
    static constexpr int kWidth = 396;
    static constexpr int kPadding = 10;

    // Builds the popover's content afresh each time it opens.
    using ContentBuilder = std::function<QWidget*()>;

    FullMessageReveal(QWidget& view, RevealBinding isPresented, ContentBuilder content);

    // Bound to `selection` under `rowKey`, following its changes.
    static FullMessageReveal* attach(QWidget& view, RevealSelection& selection, std::string rowKey,
                                     ContentBuilder content);

    // Shows or hides the popover to match the binding.
    void sync();
    // The popover while it is shown.
    QWidget* popover() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void close();
    void popoverClosed();

    QPointer<QWidget> view_;
    RevealBinding isPresented_;
    ContentBuilder content_;
    QPointer<QFrame> popover_;
};

}  // namespace outlayer
