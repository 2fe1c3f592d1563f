/*
 * The fallback face of the application: a row with an icon, an optional marker and a monospaced
 * title. setTitle updates all three. A left-button release reports the frame's bottom centre as
 * the anchor for a popup, and a right-button release reports the global point for a menu. A close
 * from the window system only minimizes the window.
 */
#include "Outlayer/shell/TrayWindow.h"

#include "Outlayer/app/MainThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace outlayer {

namespace {

// The label starts from its parent's palette, not its own. Passing no colour therefore returns it
// to the window's text colour instead of keeping the previous override.
void applyColour(QLabel& label, std::optional<QColor> colour) {
    QPalette palette = label.parentWidget() != nullptr ? label.parentWidget()->palette() : label.palette();
    if (colour) {
        palette.setColor(QPalette::WindowText, *colour);
    }
    label.setPalette(palette);
}

}  // namespace

// The Qt::Window flag makes this a top-level window even when it is given a parent.
TrayWindow::TrayWindow(const QString& applicationName, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(applicationName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    icon_ = new QLabel(this);
    marker_ = new QLabel(this);
    text_ = new QLabel(this);
    for (QLabel* label : {marker_, text_}) {
        // Plain text, so a title that contains markup is shown exactly as written.
        label->setTextFormat(Qt::PlainText);
    }
    QFont font = text_->font();
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    text_->setFont(font);
    layout->addWidget(icon_);
    layout->addWidget(marker_);
    layout->addWidget(text_);
    // The stretch keeps the labels packed to the left as the window widens.
    layout->addStretch(1);
    marker_->hide();
    setMinimumWidth(180);
}

void TrayWindow::setTitle(const QString& marker, std::optional<QColor> markerColour, const QString& text,
                          std::optional<QColor> textColour) {
    assertMainThread();
    marker_->setText(marker);
    marker_->setVisible(!marker.isEmpty());
    applyColour(*marker_, markerColour);
    text_->setText(text);
    applyColour(*text_, textColour);
    // The icon label is refreshed only here. applyToWindow sets the window icon before it calls
    // setTitle, so a new icon appears in the same update.
    if (!windowIcon().isNull()) {
        icon_->setPixmap(windowIcon().pixmap(20, 20));
    }
}

QString TrayWindow::titleText() const {
    return text_->text();
}

QString TrayWindow::markerText() const {
    return marker_->text();
}

void TrayWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The frame includes the decorations: frame (200, 100, 180, 40) gives the anchor (289,
        // 139). Other buttons emit nothing.
        const QRect frame = frameGeometry();
        emit clicked(QPoint(frame.center().x(), frame.bottom()));
    } else if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(event->globalPosition().toPoint());
    }
    QWidget::mouseReleaseEvent(event);
}

void TrayWindow::closeEvent(QCloseEvent* event) {
    // The user's close button only minimizes it; the application closing it is obeyed.
    if (event->spontaneous()) {
        event->ignore();
        showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace outlayer
