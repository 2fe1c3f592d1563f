/*
 * Fills a full-page notice with a key symbol, a title, instructions for creating an API key and a
 * prominent button that calls openSettings.
 */
#include "Outlayer/popover/SetupPromptView.h"

namespace outlayer {

SetupPromptView::SetupPromptView(std::function<void()> openSettings, QWidget* parent)
    : FullPageNotice(
          Slots{
              .symbol = "key.slash",
              .title = QStringLiteral("Add your API key to get started"),
              .body = QStringLiteral(u"Generate a programmatic API key from Settings \u2192 API keys in the web app, "
                                     u"then add it here."),
              .prominentButton = true,
          },
          std::move(openSettings), parent) {}

}  // namespace outlayer
