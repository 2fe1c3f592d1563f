#pragma once

#include "OutlayerUI/config/SecretFieldControls.h"
#include "OutlayerUI/config/SecretPresence.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace outlayer {

// The row in which a secret for the keyring is typed. It never shows or loads the saved secret: it
// shows whether one is saved (a mask of dots), lets the user reveal or clear what they typed, or ask
// to remove the saved one, and says when the keyring cannot be asked. The field always hides what
// is typed unless the user reveals it. The caller binds the text and focus both ways and reacts to
// the signals.
class SecretFieldRow final : public QWidget {
    Q_OBJECT

public:
    // `label` names the field for assistive technology; `clearSavedHelp` is the remove-saved button's
    // help text.
    SecretFieldRow(const QString& label, const QString& clearSavedHelp, QWidget* parent = nullptr);

    const QString& label() const noexcept { return label_; }

    QString text() const;
    // Line breaks at the ends are removed as for typed text.
    void setText(const QString& text);
    bool isFocused() const noexcept { return focused_; }
    void setFocused(bool focused);
    void setPresence(const SecretPresence& presence);
    void setRemovalArmed(bool armed);

    bool isRevealed() const noexcept { return revealed_; }
    SecretFieldControls controls() const;

    // The parts, for tests and assistive technology.
    QLineEdit* field() const noexcept { return field_; }
    QLineEdit* savedDots() const noexcept { return savedDots_; }
    QToolButton* revealButton() const noexcept { return reveal_; }
    QToolButton* removeSavedButton() const noexcept { return removeSaved_; }
    QToolButton* clearTypedButton() const noexcept { return clearTyped_; }
    QLabel* keyringNotice() const noexcept { return notice_; }

signals:
    // The text changed, by typing, pasting or a button of the row.
    void textChanged(const QString& text);
    void focusedChanged(bool focused);
    // The field lost the focus.
    void editingEnded();
    // Escape in the field; the row itself changes nothing.
    void cancelEditingRequested();
    // The remove-saved button was pressed.
    void clearSavedRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class FieldBox;

    void fieldTextChanged(const QString& text);
    void setRevealed(bool revealed);
    void updateControls();

    QString label_;
    QString clearSavedHelp_;
    SecretPresence presence_ = SecretPresence::notSet();
    bool removalArmed_ = false;
    bool focused_ = false;
    bool revealed_ = false;
    QString publishedText_;

    FieldBox* box_;
    QLineEdit* field_;
    QLineEdit* savedDots_;
    QToolButton* reveal_;
    QLabel* notice_;
    QToolButton* removeSaved_;
    QToolButton* clearTyped_;
};

}  // namespace outlayer
