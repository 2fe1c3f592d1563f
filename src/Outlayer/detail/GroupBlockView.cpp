/*
 * Builds one breakdown group from GroupBlockValues: a column with the optional header, then one
 * container per row. A row whose value has an explanation gets a badge tagged with the row's model
 * through a dynamic property, and FullMessageReveal binds that badge to the block's shared
 * RevealSelection under the same model. This is how badge() and expandedModel() find rows again.
 */
#include "Outlayer/detail/GroupBlockView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/detail/DetailText.h"
#include "Outlayer/widgets/PlainText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace outlayer {
namespace {

constexpr double fainter = 0.7;
// The dynamic property under which each badge keeps its row's model, and the one badge() searches
// by.
const char* const badgeProperty = "outlayerModel";

DetailText::Style valueStyle(double opacity) {
    return {.role = FontRole::caption2, .opacity = opacity, .monospaced = true};
}

}  // namespace

GroupBlockView::GroupBlockView(const BreakdownGroup& group, std::string locale, QWidget* parent)
    : QWidget(parent), values_(GroupBlockValues::of(group, locale)), expandedModel_(new RevealSelection(this)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (values_.header) {
        column->addWidget(new DetailText(
            *values_.header,
            {.role = FontRole::caption2, .weight = FontWeight::semibold, .foreground = Foreground::secondary}));
    }
    for (const GroupBlockValues::Row& row : values_.rows) {
        column->addWidget(makeRow(row));
    }
}

QWidget* GroupBlockView::makeRow(const GroupBlockValues::Row& row) {
    auto* container = new QWidget;
    auto* stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new DetailText(row.displayName, {.role = FontRole::caption});
    // The ignored horizontal policy together with stretch 1 lets the name give up width first, so
    // the value side keeps its natural width and the name shrinks or is cut.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    line->addWidget(name, 1);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(0);
    if (row.usagePrefix) {
        trailing->addWidget(new DetailText(*row.usagePrefix, valueStyle(fainter)));
    }
    if (row.value.explanation) {
        auto* badge = new DetailText(row.value.text, valueStyle(fainter));
        badge->setProperty(badgeProperty, PlainText::fromUtf8(row.model));
        const QString explanation = PlainText::fromUtf8(*row.value.explanation);
        PlainText::setToolTip(*badge, explanation);
        badge->setAccessibleName(explanation);
        // A click toggles this row's explanation; the block keeps one open row.
        FullMessageReveal::attach(*badge, *expandedModel_, row.model, [explanation]() -> QWidget* {
            return new DetailText(explanation, {.role = FontRole::caption, .wraps = true});
        });
        trailing->addWidget(badge);
    } else {
        trailing->addWidget(new DetailText(row.value.text, valueStyle(1)));
    }
    line->addLayout(trailing);
    stack->addLayout(line);

    if (row.servedByNote) {
        stack->addWidget(new DetailText(
            *row.servedByNote, {.role = FontRole::caption2, .foreground = Foreground::secondary, .wraps = true}));
    }
    return container;
}

const std::optional<std::string>& GroupBlockView::expandedModel() const { return expandedModel_->key(); }

DetailText* GroupBlockView::badge(const std::string& model) const {
    const QString wanted = PlainText::fromUtf8(model);
    // findChildren searches all descendants. If two rows share a model, the first badge found is
    // returned.
    for (DetailText* text : findChildren<DetailText*>()) {
        // A text without the property converts to an empty string. The isNull test keeps an empty
        // model from matching every plain text.
        if (text->property(badgeProperty).toString() == wanted && !text->property(badgeProperty).isNull()) {
            return text;
        }
    }
    return nullptr;
}

}  // namespace outlayer
