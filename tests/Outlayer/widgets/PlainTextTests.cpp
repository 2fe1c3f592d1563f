#include "Outlayer/widgets/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace outlayer {
namespace {

// Texts that Qt would take as markup if it guessed.
const QString markupLike[] = {
    QStringLiteral("<b>x</b>"),
    QStringLiteral("<img src=\"file:///etc/passwd\">"),
    QStringLiteral("<a href=\"https://example.com\">Pay</a>"),
    QStringLiteral("A &amp; B"),
};

TEST(PlainText, LabelsShowMarkupLiterally) {
    for (const QString& text : markupLike) {
        SCOPED_TRACE(text.toStdString());
        std::unique_ptr<QLabel> label(PlainText::label(text));
        EXPECT_EQ(label->text(), text);
        // Read as rich text the label would shrink to the visible words; shown literally it is as
        // wide as every character.
        EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(text));

        // A label that guessed before keeps showing literally once set through the helper.
        QLabel guessing(QStringLiteral("<i>earlier</i>"));
        PlainText::setText(guessing, text);
        EXPECT_GE(guessing.sizeHint().width(), QFontMetrics(guessing.font()).horizontalAdvance(text));
    }
}

TEST(PlainText, ToolTipsShowMarkupLiterally) {
    for (const QString& text : markupLike) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument shown;
        shown.setHtml(PlainText::toolTip(text));
        EXPECT_EQ(shown.toPlainText(), text);
    }
    EXPECT_TRUE(PlainText::toolTip(QString()).isEmpty());
    QWidget widget;
    PlainText::setToolTip(widget, QStringLiteral("<b>x</b>"));
    QTextDocument shown;
    shown.setHtml(widget.toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>x</b>"));
}

// The label of the tool tip on screen, shown for `tip`.
const QLabel* shownToolTip(const QString& tip) {
    QToolTip::showText(QPoint(40, 40), tip);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible()) {
            return qobject_cast<const QLabel*>(window);
        }
    }
    return nullptr;
}

TEST(PlainText, ShortToolTipsStayOnOneLineAndLongOnesWrap) {
    struct Case {
        QString text;
        int lines;
    };
    const QString sentence = QStringLiteral("The spending list names every service with its amount this month. ");
    const std::vector<Case> cases{
        {QStringLiteral("Show the spending list"), 1},
        {QStringLiteral("Show the spending graph"), 1},
        {QStringLiteral("<b>Refresh</b> Hetzner Cloud & Vercel now, then look at the list again"), 1},
        {sentence + sentence, 2},
    };
    // A tip of one word is one line high.
    const QLabel* word = shownToolTip(PlainText::toolTip(QStringLiteral("Show")));
    ASSERT_NE(word, nullptr);
    const int oneLine = word->height();
    QToolTip::hideText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QLabel* tip = shownToolTip(PlainText::toolTip(c.text));
        ASSERT_NE(tip, nullptr);
        if (c.lines == 1) {
            EXPECT_EQ(tip->height(), oneLine);
        } else {
            EXPECT_GT(tip->height(), oneLine);
        }
        QTextDocument shown;
        shown.setHtml(tip->text());
        EXPECT_EQ(shown.toPlainText(), c.text);
        QToolTip::hideText();
    }
}

TEST(PlainText, MenuAndButtonTitlesKeepTheirAmpersands) {
    for (const QString& text : {QStringLiteral("Refresh AT&T"), QStringLiteral("&Save"), QStringLiteral("A && B"),
                               QStringLiteral("trailing &")}) {
        SCOPED_TRACE(text.toStdString());
        const QString escaped = PlainText::escapedMnemonics(text);
        // No mnemonic, and the shown text (mnemonic markers removed) is the original.
        EXPECT_TRUE(QKeySequence::mnemonic(escaped).isEmpty());
        QAction action(escaped);
        EXPECT_EQ(action.iconText(), text);
        QPushButton button(escaped);
        EXPECT_TRUE(button.shortcut().isEmpty());
    }
}

TEST(PlainText, CoreTextIsReadAsUTF8) {
    EXPECT_EQ(PlainText::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC"), QStringLiteral(u"Café — €"));
    EXPECT_EQ(PlainText::fromUtf8(std::string_view("a\0b", 3)).size(), 3);
}

}  // namespace
}  // namespace outlayer
