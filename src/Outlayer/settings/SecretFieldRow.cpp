/*
 * A password row that never holds the saved secret. FieldBox paints the rounded frame around the
 * line edit, a read-only bullet mask laid over it in the same grid cell, and the reveal button.
 * Beside the box sit the keyring notice and two buttons that take turns in one place. State lives
 * in presence_, removalArmed_, focused_ and revealed_. Each setter stores its value and calls
 * updateControls, which recomputes every child's visibility, enablement, icon and help from
 * SecretFieldControls::of. Focus is tracked by an event filter on the field. Typed text passes
 * through fieldTextChanged, which trims it and publishes only real changes.
 */
#include "Outlayer/settings/SecretFieldRow.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/settings/WindowCloseWatcher.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"
#include "OutlayerUI/config/KeychainFailureSymbol.h"
#include "OutlayerUI/config/PastedText.h"
#include "OutlayerUI/config/SecretFieldCopy.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <string>

namespace outlayer {
namespace {

constexpr int symbolSize = 16;
constexpr int noticeSize = 14;
constexpr double cornerRadius = 6;
constexpr double focusedBorder = 3;
constexpr double plainBorder = 1;

QString fromView(std::string_view text) {
    return PlainText::fromUtf8(text);
}

// A focus change that the user made inside the window, not the window losing the keyboard or a
// menu opening over it.
bool movesFocusWithinWindow(const QFocusEvent& event) {
    // Focus lost because another window became active, or because a popup opened, is filtered out;
    // every other reason counts as a move within the window.
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

QToolButton* plainButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // The buttons never take the focus, so pressing one leaves it on the field; handlers call
    // setFocused(true) where the field should have it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(symbolSize, symbolSize));
    return button;
}

void describe(QWidget& widget, const QString& help) {
    PlainText::setToolTip(widget, help);
    widget.setAccessibleName(help);
}

// A field that shows what it holds only as bullets, takes no focus and no input.
QLineEdit* maskField(QWidget* parent) {
    auto* mask = new QLineEdit(fromView(SecretFieldCopy::savedMask), parent);
    mask->setEchoMode(QLineEdit::Password);
    mask->setReadOnly(true);
    mask->setFocusPolicy(Qt::NoFocus);
    mask->setFrame(false);
    // Clicks pass through the mask to the field and the box beneath it.
    mask->setAttribute(Qt::WA_TransparentForMouseEvents);
    return mask;
}

// A transparent Base lets FieldBox's painted background show through both the field and the mask,
// which overlap.
void makeBackgroundClear(QLineEdit& field) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
}

}  // namespace

// The rounded box around the field and the reveal button; a click anywhere in it focuses the field.
class SecretFieldRow::FieldBox final : public QWidget {
public:
    explicit FieldBox(SecretFieldRow& row) : QWidget(&row), row_(row) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Uses the row's tracked focus, not the field's, so the frame still looks focused while
        // the window is inactive.
        const bool focused = row_.isFocused();
        const double border = focused ? focusedBorder : plainBorder;
        // The inset is half the pen width, so the whole stroke stays inside the widget; with a
        // border of 3 the outline sits 1.5 in from each side.
        const QRectF outline = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(outline, cornerRadius, cornerRadius);
        painter.fillPath(path, palette().color(QPalette::Base));
        const QColor edge = focused ? palette().color(QPalette::Highlight)
                                    : foregroundColor(Foreground::tertiary, palette());
        painter.setPen(QPen(edge, border));
        painter.drawPath(path);
    }

    void mousePressEvent(QMouseEvent* event) override {
        QWidget::mousePressEvent(event);
        // After the default handling, the focus goes to the field, so a click on the padding or
        // frame acts like a click in the field.
        row_.setFocused(true);
    }

private:
    SecretFieldRow& row_;
};

SecretFieldRow::SecretFieldRow(const QString& label, const QString& clearSavedHelp, QWidget* parent)
    : QWidget(parent), label_(label), clearSavedHelp_(clearSavedHelp), box_(new FieldBox(*this)),
      field_(new QLineEdit(box_)), savedDots_(maskField(box_)), reveal_(plainButton(box_)),
      notice_(new QLabel(this)), removeSaved_(plainButton(this)), clearTyped_(plainButton(this)) {
    assertMainThread();
    field_->setEchoMode(QLineEdit::Password);
    field_->setFrame(false);
    field_->setAccessibleName(label);
    // No suggestions, no capitals, nothing remembered by an input method, also while revealed.
    field_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The row sees the field's focus and key events before the field handles them.
    field_->installEventFilter(this);
    makeBackgroundClear(*field_);
    makeBackgroundClear(*savedDots_);

    auto* stack = new QGridLayout();
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(field_, 0, 0);
    // Shares the field's cell, so the bullets lie over the field; updateControls shows them only
    // when SecretFieldControls asks.
    stack->addWidget(savedDots_, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    auto* boxLayout = new QHBoxLayout(box_);
    boxLayout->setContentsMargins(7, 6, 7, 6);
    boxLayout->setSpacing(6);
    boxLayout->addLayout(stack, 1);
    boxLayout->addWidget(reveal_);

    notice_->setFixedSize(noticeSize, noticeSize);
    describe(*removeSaved_, clearSavedHelp);
    describe(*clearTyped_, fromView(SecretFieldCopy::clearTyped));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_, 1);
    layout->addWidget(notice_);
    layout->addWidget(removeSaved_);
    layout->addWidget(clearTyped_);

    connect(field_, &QLineEdit::textChanged, this, &SecretFieldRow::fieldTextChanged);
    // The button takes no focus, so the field is focused again after the toggle.
    connect(reveal_, &QToolButton::clicked, this, [this] {
        setRevealed(!revealed_);
        setFocused(true);
    });
    connect(removeSaved_, &QToolButton::clicked, this, [this] {
        emit clearSavedRequested();
        setFocused(true);
    });
    // Clearing goes through the field's textChanged, so hiding the text, updating the controls and
    // publishing all follow as for typing.
    connect(clearTyped_, &QToolButton::clicked, field_, &QLineEdit::clear);
    // A revealed secret never outlives any window closing.
    connect(&WindowCloseWatcher::instance(), &WindowCloseWatcher::windowWillClose, this,
            [this] { setRevealed(false); });
    // Sets the controls for the initial not-set presence and the empty field.
    updateControls();
}

QString SecretFieldRow::text() const {
    return field_->text();
}

void SecretFieldRow::setText(const QString& text) {
    // Only a different text is set, so setting the current text triggers no change handling.
    if (text != field_->text()) {
        field_->setText(text);
    }
}

void SecretFieldRow::setFocused(bool focused) {
    if (focused) {
        field_->setFocus(Qt::OtherFocusReason);
    } else {
        field_->clearFocus();
    }
}

void SecretFieldRow::setPresence(const SecretPresence& presence) {
    presence_ = presence;
    updateControls();
}

void SecretFieldRow::setRemovalArmed(bool armed) {
    removalArmed_ = armed;
    updateControls();
}

SecretFieldControls SecretFieldRow::controls() const {
    return SecretFieldControls::of(presence_, field_->text().isEmpty(), focused_, removalArmed_);
}

void SecretFieldRow::fieldTextChanged(const QString& text) {
    // If trimming changes the text, setText fires textChanged again; the second pass finds trimmed
    // equal to text, so the steps below run once, with the trimmed text.
    const QString trimmed = PlainText::fromUtf8(PastedText::trim(text.toStdString()));
    if (trimmed != text) {
        // Comes back here with the trimmed text.
        field_->setText(trimmed);
        return;
    }
    // Emptying the field turns reveal off, so the next text typed is hidden again.
    if (text.isEmpty()) {
        setRevealed(false);
    }
    updateControls();
    // publishedText_ keeps textChanged to real changes, so the second pass after a trim emits once
    // and an unchanged text emits nothing.
    if (text != publishedText_) {
        publishedText_ = text;
        emit textChanged(text);
    }
}

void SecretFieldRow::setRevealed(bool revealed) {
    revealed_ = revealed;
    // The echo mode alone shows or hides the text; updateControls then swaps the eye icon and its
    // help.
    field_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    updateControls();
}

bool SecretFieldRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Gaining the focus counts however it came (also as the window became active); losing it
            // counts only within the window, where the field stays the window's focus.
            const bool focused = event->type() == QEvent::FocusIn;
            // Acts only when the tracked state actually flips; a loss emits focusedChanged and
            // then editingEnded, in that order.
            if ((focused || movesFocusWithinWindow(*static_cast<QFocusEvent*>(event))) && focused != focused_) {
                focused_ = focused;
                updateControls();
                // FieldBox paints from the tracked focus, so it has to repaint here.
                box_->update();
                emit focusedChanged(focused);
                if (!focused) {
                    emit editingEnded();
                }
            }
            break;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                emit cancelEditingRequested();
                // Returning true consumes Escape, so the field itself never sees it.
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SecretFieldRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateControls();
    }
}

void SecretFieldRow::updateControls() {
    const SecretFieldControls shown = controls();
    const QColor secondary = foregroundColor(Foreground::secondary, palette());
    const QColor tertiary = foregroundColor(Foreground::tertiary, palette());

    savedDots_->setVisible(shown.showsSavedDots);
    QPalette dotsPalette = savedDots_->palette();
    dotsPalette.setColor(QPalette::Text, foregroundColor(Foreground::primary, palette()));
    savedDots_->setPalette(dotsPalette);

    reveal_->setEnabled(shown.revealEnabled);
    reveal_->setIcon(SystemSymbols::icon(revealed_ ? "eye.slash" : "eye", secondary, tertiary));
    describe(*reveal_, fromView(revealed_ ? SecretFieldCopy::hideTyped : SecretFieldCopy::showTyped));

    const std::optional<KeychainFailureKind> failure = presence_.keychainFailure();
    // The notice and the placeholder need both the cannot-check case and a failure kind, which
    // picks the symbol and the explanation.
    const bool cannotCheck = presence_.presenceCase() == SecretPresence::Case::cannotCheck && failure.has_value();
    field_->setPlaceholderText(cannotCheck ? fromView(SecretFieldCopy::cannotCheck) : QString());
    notice_->setVisible(cannotCheck);
    if (cannotCheck) {
        notice_->setPixmap(SystemSymbols::pixmap(KeychainFailureSymbol::name(*failure), noticeSize, secondary,
                                                 devicePixelRatioF()));
        describe(*notice_, fromView(SecretFieldCopy::cannotCheckExplanation(*failure)));
    }

    // Remove-saved and clear-typed take turns in one place: exactly one of them is visible at a
    // time.
    removeSaved_->setVisible(shown.clearSavedEnabled);
    removeSaved_->setIcon(SystemSymbols::icon("xmark.circle.fill", secondary, tertiary));
    clearTyped_->setVisible(!shown.clearSavedEnabled);
    clearTyped_->setEnabled(shown.clearTypedEnabled);
    clearTyped_->setIcon(SystemSymbols::icon("xmark.circle", secondary, tertiary));
}

}  // namespace outlayer
