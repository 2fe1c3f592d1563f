#include "Outlayer/widgets/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace outlayer::PlainText {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new QLabel(parent);
    setText(*result, text);
    return result;
}

void setText(QLabel& label, const QString& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

QString escapedMnemonics(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}

QString toolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    // A tool tip is rich text whenever it looks like markup; as escaped rich text it is always
    // shown literally. Qt narrows a rich tip to about twenty average characters, so a short tip is
    // marked as one unbreakable line, as a plain one would show; a long one still wraps.
    if (text.size() <= oneLineToolTipLength && !text.contains(QLatin1Char('\n'))) {
        return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
    }
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setToolTip(QWidget& widget, const QString& text) {
    widget.setToolTip(toolTip(text));
}

}  // namespace outlayer::PlainText
