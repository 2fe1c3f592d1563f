#pragma once

#include <optional>
#include <string>

class QPushButton;
class QWidget;

namespace outlayer {

class UpdateChannel;

// The button under a card's client-outdated note: titled after the pending update, disabled while a
// check cannot start, and starting one when pressed. None when the channel has no updates to offer
// (every Linux build).
QPushButton* makeUpdateActionButton(UpdateChannel* channel, const std::optional<std::string>& pendingVersion,
                                    QWidget* parent = nullptr);

}  // namespace outlayer
