#include "Outlayer/widgets/FullMessageReveal.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/ScreenFit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace outlayer {
namespace {

// The popover window: tells its owner when it closes, however that happens.
class RevealPopover final : public QFrame {
public:
    // Frameless: no window decoration may shift it from where it is placed.
    RevealPopover(QWidget* anchor, std::function<void()> closed)
        : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint), closed_(std::move(closed)) {
        // A click outside only closes the popover: the same click does not reach the view and open it again.
        setAttribute(Qt::WA_NoMouseReplay);
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (closed_) {
            auto closed = std::move(closed_);
            closed_ = nullptr;
            closed();
        }
    }

private:
    std::function<void()> closed_;
};

}  // namespace

RevealSelection::RevealSelection(QObject* parent) : QObject(parent) {}

void RevealSelection::setKey(std::optional<std::string> key) {
    assertMainThread();
    if (key == key_) {
        return;
    }
    key_ = std::move(key);
    emit changed();
}

RevealBinding RevealSelection::binding(std::string rowKey) {
    QPointer<RevealSelection> self(this);
    return RevealBinding{
        [self, rowKey] { return self && self->key_ == rowKey; },
        [self, rowKey](bool shown) {
            if (self) {
                self->setKey(shown ? std::optional<std::string>(rowKey) : std::nullopt);
            }
        },
    };
}

FullMessageReveal::FullMessageReveal(QWidget& view, RevealBinding isPresented, ContentBuilder content)
    : QObject(&view), view_(&view), isPresented_(std::move(isPresented)), content_(std::move(content)) {
    assertMainThread();
    view.installEventFilter(this);
    view.setCursor(Qt::PointingHandCursor);
}

FullMessageReveal* FullMessageReveal::attach(QWidget& view, RevealSelection& selection, std::string rowKey,
                                             ContentBuilder content) {
    auto* reveal = new FullMessageReveal(view, selection.binding(std::move(rowKey)), std::move(content));
    connect(&selection, &RevealSelection::changed, reveal, &FullMessageReveal::sync);
    reveal->sync();
    return reveal;
}

QWidget* FullMessageReveal::popover() const { return popover_; }

void FullMessageReveal::sync() {
    assertMainThread();
    if (isPresented_.read && isPresented_.read()) {
        open();
    } else {
        close();
    }
}

bool FullMessageReveal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && view_->rect().contains(mouse->position().toPoint())) {
            const bool shown = isPresented_.read && isPresented_.read();
            if (isPresented_.write) {
                isPresented_.write(!shown);
            }
            sync();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FullMessageReveal::open() {
    if (popover_ || !view_ || !content_) {
        return;
    }
    QPointer<FullMessageReveal> self(this);
    auto* popover = new RevealPopover(view_, [self] {
        if (self) {
            self->popoverClosed();
        }
    });
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    if (QWidget* content = content_()) {
        // No alignment: the content takes the whole inner width, the width its height is measured at.
        layout->addWidget(content);
    }
    popover->setFixedWidth(kWidth);
    const int height = popover->hasHeightForWidth() ? popover->heightForWidth(kWidth) : popover->sizeHint().height();
    popover->setFixedHeight(height);
    // Hangs under the view's bottom edge, moved left or up where the screen ends.
    ScreenFit::place(*popover, view_->mapToGlobal(QPoint(0, view_->height())), view_->mapToGlobal(view_->rect().center()));
    popover_ = popover;
    popover->show();
}

void FullMessageReveal::close() {
    if (QFrame* popover = popover_) {
        popover_ = nullptr;
        popover->close();
    }
}

void FullMessageReveal::popoverClosed() {
    popover_ = nullptr;
    // Closed from outside (a click elsewhere) while the binding still says shown.
    if (isPresented_.read && isPresented_.read() && isPresented_.write) {
        isPresented_.write(false);
        sync();
    }
}

}  // namespace outlayer
