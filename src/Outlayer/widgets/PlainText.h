#pragma once

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

// Texts from the service or the user are shown as they are: never read as markup, never as a
// keyboard mnemonic. QLabel and tool tips guess rich text from the content and menus and buttons
// take "&" as a mnemonic marker, so every such text goes through these helpers.
namespace outlayer::PlainText {

// UTF-8 from the core, as Qt text.
QString fromUtf8(std::string_view text);

// A label that shows `text` literally.
QLabel* label(const QString& text, QWidget* parent = nullptr);
// Sets the label to show `text` literally.
void setText(QLabel& label, const QString& text);

// The text for a menu item's or button's title: each "&" doubled, so it shows and is no mnemonic.
QString escapedMnemonics(const QString& text);

// A tool tip that shows `text` literally (empty stays empty, which means no tool tip). A text of up to
// this many characters without a line break shows on one line; a longer one wraps.
inline constexpr qsizetype oneLineToolTipLength = 80;
QString toolTip(const QString& text);
void setToolTip(QWidget& widget, const QString& text);

}  // namespace outlayer::PlainText
