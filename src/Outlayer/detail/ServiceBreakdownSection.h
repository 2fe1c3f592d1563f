#pragma once

// Qt first: moc reads the standard headers the core pulls in only after Qt set itself up.
#include <QWidget>

#include "Outlayer/detail/ServiceBreakdownSectionValues.h"



namespace outlayer {

class SymbolButton;

// The end of a service's detail page: the breakdown's label with the list/graph switch, then one
// block per currency, either the rows in groups or a half-ring gauge of the priced rows with the
// month's amount, forecast and burn in its middle and a legend of amounts and shares below.
//
// The section keeps no state: the graph preference belongs to the page, which is told through
// `showGraphChanged` and builds the section again.
class ServiceBreakdownSection final : public QWidget {
    Q_OBJECT

public:
    explicit ServiceBreakdownSection(ServiceBreakdownSectionValues::Inputs inputs, QWidget* parent = nullptr);

    const ServiceBreakdownSectionValues& values() const { return values_; }
    // Null when no currency can show a graph.
    SymbolButton* toggleButton() const { return toggle_; }

signals:
    // The switch was pressed: the preference's new value.
    void showGraphChanged(bool showGraph);

private:
    QWidget* makeBlock(const ServiceBreakdownSectionValues::CurrencyBlock& block);
    QWidget* makeGraph(const std::string& currency, const ServiceBreakdownSectionValues::GraphBlock& graph);
    QWidget* makeList(const ServiceBreakdownSectionValues::ListBlock& list);

    ServiceBreakdownSectionValues values_;
    SymbolButton* toggle_ = nullptr;
};

}  // namespace outlayer
