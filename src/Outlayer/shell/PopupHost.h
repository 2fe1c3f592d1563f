#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace outlayer {

// Where the popup goes: centred under the anchor (the item's point), or above it when the anchor
// sits low on the screen (a bottom panel), then moved inside the screen's free area.
QRect placePopup(QPoint anchor, QSize size, QRect available);

// The anchor when no click says where the item is (opened from its menu or by a panel that gives
// no point): the panel's edge, told by the strip the panel reserves (the top when none is
// reserved). Beside a top or bottom panel, at the end where the items sit (the right, or the left
// in a right-to-left layout); beside a left or right panel, at its top.
QPoint itemEndAnchor(QRect screen, QRect available, Qt::LayoutDirection direction);

// The frameless popup window that hangs under the tray item and holds the dashboard. It is 440×420
// until its content reports a height, and closes when it loses focus (or, on X11, on a click
// outside it).
class PopupHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;
    static constexpr int kDefaultHeight = 420;

    explicit PopupHost(QWidget* parent = nullptr);

    // The widget shown inside; the host takes ownership and deletes the previous one (and forgets a
    // factory not used yet).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Makes the content on the first show instead of now: the dashboard's widgets, fonts and
    // pictures then cost nothing while the popup has never been opened. The content a factory makes
    // may report its height while it is built; the first show already takes it.
    using ContentFactory = std::function<QWidget*()>;
    void setContentFactory(ContentFactory makeContent);

    // The height the content asks for; the width stays fixed. Applies at once when shown.
    void setContentHeight(int height);
    int contentHeight() const { return height_; }

    // Shows the popup at the anchor, or at the item's end of the panel when the anchor is unknown.
    void showAt(std::optional<QPoint> anchor);
    // Shown: closes. Hidden: shows at the anchor.
    void toggleAt(std::optional<QPoint> anchor);

signals:
    void aboutToShow();
    void closed();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    ContentFactory makeContent_;
    int height_ = kDefaultHeight;
    std::optional<QPoint> anchor_;
};

}  // namespace outlayer
