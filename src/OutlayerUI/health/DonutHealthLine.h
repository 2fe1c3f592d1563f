#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerUI/style/NamedColor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// The health line in the centre of the spending donut.
class DonutHealthLine {
public:
    enum class Case : unsigned char { needsAttention, silent, upToDate };

    // How many cards need attention, and whether one of them needs signing in again.
    static DonutHealthLine needsAttention(std::int64_t count, bool reauth) noexcept {
        return DonutHealthLine(Case::needsAttention, count, reauth);
    }
    // Write nothing.
    static DonutHealthLine silent() noexcept { return DonutHealthLine(Case::silent, 0, false); }
    // Everything is current.
    static DonutHealthLine upToDate() noexcept { return DonutHealthLine(Case::upToDate, 0, false); }

    // Any count other than 0 needs attention; otherwise an unreadable keyring or cards whose numbers are
    // not current keep the line silent; else up to date.
    static DonutHealthLine resolve(std::int64_t attentionCount, bool anyReauth,
                                   std::optional<KeychainFailureKind> keychainFailure,
                                   const std::optional<std::set<std::string>>& excludedCardKeys) noexcept;

    // The cards whose numbers are not current: the stale cards (when the list is present) and the
    // enabled cards that need a newer client. None when there is no list and no such card.
    static std::optional<std::set<std::string>> excludedCardKeys(
        const std::optional<std::vector<StaleCard>>& staleCards, const std::vector<ProviderInfo>& providers,
        const std::map<std::string, std::string>& unservableCards);

    Case lineCase() const noexcept { return case_; }
    // needsAttention: the count and the re-authentication flag; 0 and false otherwise.
    std::int64_t count() const noexcept { return count_; }
    bool reauth() const noexcept { return reauth_; }

    // "Up to date", "1 needs attention", "3 need attention"; none when silent or for a count below 1.
    std::optional<std::string> text() const;
    std::optional<std::string_view> symbol() const noexcept;
    // Red when one needs signing in again, else orange; green when up to date; clear when silent.
    NamedColor tint() const noexcept;

    friend bool operator==(const DonutHealthLine&, const DonutHealthLine&) = default;

private:
    DonutHealthLine(Case lineCase, std::int64_t count, bool reauth) noexcept
        : case_(lineCase), count_(count), reauth_(reauth) {}

    Case case_;
    std::int64_t count_;
    bool reauth_;
};

}  // namespace outlayer
