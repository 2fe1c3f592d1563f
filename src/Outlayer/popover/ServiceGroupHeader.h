#pragma once

#include <QString>
#include <QWidget>

namespace outlayer {

class StyledLabel;

// The start of a currency section in the service list: a short rule, the section's currency codes
// and a rule to the edge, faint.
class ServiceGroupHeader final : public QWidget {
    Q_OBJECT

public:
    explicit ServiceGroupHeader(const QString& title, QWidget* parent = nullptr);

    const StyledLabel& title() const { return *title_; }

private:
    StyledLabel* title_;
};

}  // namespace outlayer
