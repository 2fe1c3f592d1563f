#pragma once

// Qt first: moc reads the standard headers the core pulls in only after Qt set itself up.
#include <QWidget>

#include "Outlayer/detail/BreakdownGrouping.h"
#include "Outlayer/detail/GroupBlockValues.h"
#include "Outlayer/widgets/FullMessageReveal.h"


#include <optional>
#include <string>

namespace outlayer {

class DetailText;

// One group of a service's breakdown: an optional header, then a compact line per row (name on the
// left, usage and value on the right, an optional note under it). A value that comes with an
// explanation shows a "?" badge; clicking it opens the explanation, and at most one explanation of a
// block is open at a time.
class GroupBlockView final : public QWidget {
    Q_OBJECT

public:
    GroupBlockView(const BreakdownGroup& group, std::string locale, QWidget* parent = nullptr);

    const GroupBlockValues& values() const { return values_; }

    // The model of the row whose explanation is open.
    const std::optional<std::string>& expandedModel() const;
    // Which row's explanation is open; each row's reveal is bound to it under the row's model.
    RevealSelection& expansion() const { return *expandedModel_; }

    // The badge of a row with an explanation, for the reveal and for tests; null for other rows.
    DetailText* badge(const std::string& model) const;

private:
    QWidget* makeRow(const GroupBlockValues::Row& row);

    GroupBlockValues values_;
    RevealSelection* expandedModel_;
};

}  // namespace outlayer
