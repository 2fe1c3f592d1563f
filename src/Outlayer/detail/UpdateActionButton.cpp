/*
 * Creates the action button shown under a client-outdated note, or returns null when there is no
 * channel or the channel is unavailable. Its title comes from the pending version, its enabled
 * state from whether a check can start, and a click starts a check.
 */
#include "Outlayer/detail/UpdateActionButton.h"

#include "Outlayer/app/UpdateChannel.h"
#include "Outlayer/widgets/FontRoles.h"
#include "OutlayerUI/status/UpdateActionTitle.h"

#include <QPushButton>

namespace outlayer {

QPushButton* makeUpdateActionButton(UpdateChannel* channel, const std::optional<std::string>& pendingVersion,
                                    QWidget* parent) {
    if (channel == nullptr || !channel->isAvailable()) {
        return nullptr;
    }
    auto* button = new QPushButton(QString::fromStdString(UpdateActionTitle::title(pendingVersion)), parent);
    // A small control.
    button->setFont(FontRoles::font(FontRole::footnote));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Read once at creation; the button changes only when a new one is built.
    button->setEnabled(channel->canCheckForUpdates());
    // The button is the connection's context, so the link ends with it. The channel is captured
    // raw and must outlive the button.
    QObject::connect(button, &QPushButton::clicked, button, [channel] { channel->checkForUpdates(); });
    return button;
}

}  // namespace outlayer
