#include "Outlayer/shell/PopupHost.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/ScreenFit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace outlayer {

QRect placePopup(QPoint anchor, QSize size, QRect available) {
    const int width = std::min(size.width(), available.width());
    const int height = std::min(size.height(), available.height());
    const int x = anchor.x() - width / 2;
    int y = anchor.y();
    // Not enough room below the anchor, more above it: the panel is at the bottom.
    if (y + height > available.bottom() + 1 && anchor.y() - available.top() > available.bottom() - anchor.y()) {
        y = anchor.y() - height;
    }
    return QRect(ScreenFit::keptInside(QPoint(x, y), QSize(width, height), available), QSize(width, height));
}

QPoint itemEndAnchor(QRect screen, QRect available, Qt::LayoutDirection direction) {
    const bool topPanel = available.top() > screen.top();
    const bool bottomPanel = available.bottom() < screen.bottom();
    // A strip across the screen is taken for the panel first; a side strip only where there is none.
    if (!topPanel && !bottomPanel) {
        if (available.left() > screen.left()) {
            return available.topLeft();
        }
        if (available.right() < screen.right()) {
            return available.topRight();
        }
    }
    const int x = direction == Qt::RightToLeft ? available.left() : available.right();
    return QPoint(x, bottomPanel && !topPanel ? available.bottom() + 1 : available.top());
}

namespace {

Qt::WindowFlags popupFlags() {
    // A popup window grabs the pointer on X11 and closes on a click outside, the behaviour of a
    // transient popover. Wayland gives a parentless popup no place, so there it is a tool window
    // that closes when it is deactivated.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    }
    return Qt::Popup | Qt::FramelessWindowHint;
}

}  // namespace

PopupHost::PopupHost(QWidget* parent) : QWidget(parent, popupFlags()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's size is the height the content reports, nothing else: left to the layout, the
    // content's previous fixed height stays the window's minimum and the popup never shrinks.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    resize(kWidth, kDefaultHeight);
}

void PopupHost::setContent(QWidget* content) {
    assertMainThread();
    makeContent_ = nullptr;
    if (content_ == content) {
        return;
    }
    delete content_.data();
    content_ = content;
    if (content_ != nullptr) {
        layout()->addWidget(content_);
    }
}

void PopupHost::setContentFactory(ContentFactory makeContent) {
    assertMainThread();
    makeContent_ = std::move(makeContent);
}

void PopupHost::setContentHeight(int height) {
    assertMainThread();
    height_ = std::max(1, height);
    if (isVisible()) {
        place();
    } else {
        resize(kWidth, height_);
    }
}

void PopupHost::showAt(std::optional<QPoint> anchor) {
    assertMainThread();
    anchor_ = anchor;
    if (makeContent_) {
        setContent(std::exchange(makeContent_, nullptr)());
    }
    emit aboutToShow();
    place();
    show();
    raise();
    activateWindow();
}

void PopupHost::toggleAt(std::optional<QPoint> anchor) {
    if (isVisible()) {
        close();
        return;
    }
    showAt(anchor);
}

void PopupHost::place() {
    // Without an anchor, the screen the user is on.
    QScreen* screen = QGuiApplication::screenAt(anchor_.value_or(QCursor::pos()));
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect whole = screen != nullptr ? screen->geometry() : QRect(QPoint(0, 0), QSize(kWidth, height_));
    const QRect available = screen != nullptr ? screen->availableGeometry() : whole;
    const QPoint anchor = anchor_.value_or(itemEndAnchor(whole, available, QGuiApplication::layoutDirection()));
    setGeometry(placePopup(anchor, QSize(kWidth, height_), available));
}

bool PopupHost::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        close();
    }
    return QWidget::event(event);
}

void PopupHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

}  // namespace outlayer
