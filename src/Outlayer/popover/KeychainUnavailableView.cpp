/*
 * Fills the full-page notice for a keyring failure: the symbol follows the failure kind, the title
 * is fixed, the body is chosen by bodyFor, and the button keeps the ordinary look.
 */
#include "Outlayer/popover/KeychainUnavailableView.h"

#include "OutlayerUI/config/KeychainFailureSymbol.h"

namespace outlayer {
namespace {

// Only the locked-screen kind has its own text; every other kind falls back to the general message
// that points to Settings.
QString bodyFor(KeychainFailureKind kind) {
    if (kind == KeychainFailureKind::lockedScreen) {
        return QStringLiteral("Unlock your computer and open Outlayer again.");
    }
    return QStringLiteral(u"Outlayer can't reach the keyring right now. This usually clears on its own \u2014 if it "
                          u"doesn't, check your API key in Settings.");
}

}  // namespace

KeychainUnavailableView::KeychainUnavailableView(KeychainFailureKind kind, std::function<void()> openSettings,
                                                 QWidget* parent)
    : FullPageNotice(
          Slots{
              .symbol = KeychainFailureSymbol::name(kind),
              .title = QStringLiteral("Keyring unavailable"),
              .body = bodyFor(kind),
              .prominentButton = false,
          },
          std::move(openSettings), parent),
      kind_(kind) {}

}  // namespace outlayer
