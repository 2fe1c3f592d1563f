/*
 * Checks how ServiceItems turns enabled provider accounts and breakdown rows into a list of
 * ServiceItem, and how that list is ordered and split into currency sections. build joins each
 * provider row to its account by provider id and instance key, keeps subscription rows without an
 * account, and returns the items sorted. The order uses each item's display currency key, its sort
 * group (spending, balance only, nothing), its amounts and finally its name under ICU's default
 * locale, which ScopedLocale sets per test. Random items and concurrent builds check that the
 * order stays a strict weak order and that threads agree.
 */
#include "OutlayerKit/dashboard/ServiceItems.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;
using Keys = std::vector<std::optional<std::string>>;

using testing::inf;
using testing::nan;

// Sets ICU's default locale (the user's locale in the application) for one test.
class ScopedLocale {
public:
    // Saves ICU's current default locale before replacing it, so the destructor restores it even
    // when an ASSERT returns early from the test.
    explicit ScopedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    // Copying is deleted so that only one object restores the saved locale.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    icu::Locale previous_;
};

// Builds an account that is enabled by default. An absent instanceLabel and an empty one are
// distinct inputs, and the q accounts show that build names both without a suffix.
ProviderInfo account(std::string id, std::string displayName, std::string instanceKey = "",
                     std::optional<std::string> instanceLabel = std::nullopt, bool enabled = true) {
    ProviderInfo info;
    info.id = std::move(id);
    info.displayName = std::move(displayName);
    info.instanceKey = std::move(instanceKey);
    info.instanceLabel = std::move(instanceLabel);
    info.enabled = enabled;
    return info;
}

// kind is a raw string, "provider" unless given. The subscription rows here pass displayName Plan,
// which build uses as the item's name.
ProviderBreakdown row(std::string providerID, CurrencyMap totals, std::string instanceKey = "",
                      std::string kind = "provider", std::string displayName = "") {
    ProviderBreakdown breakdown;
    breakdown.providerID = std::move(providerID);
    breakdown.displayName = std::move(displayName);
    breakdown.totals = std::move(totals);
    breakdown.instanceKey = std::move(instanceKey);
    breakdown.kind = std::move(kind);
    return breakdown;
}

// Uses name for id, providerID and displayName alike, so items in the order tests differ only by
// name, totals and balance.
ServiceItem item(std::string name, CurrencyMap totals = {}, std::optional<ProviderBalance> balance = std::nullopt) {
    ServiceItem service;
    service.id = name;
    service.providerID = name;
    service.displayName = std::move(name);
    service.totals = std::move(totals);
    service.balance = std::move(balance);
    return service;
}

// Both amount and currency are optional. A lower-case currency such as eur comes back upper-case
// as a display key.
ProviderBalance balance(std::optional<double> amount, std::optional<std::string> currency = std::nullopt) {
    ProviderBalance prepaid;
    prepaid.balanceAmount = amount;
    prepaid.currency = std::move(currency);
    return prepaid;
}

Names namesOf(const std::vector<ServiceItem>& items) {
    Names names;
    for (const ServiceItem& service : items) {
        names.push_back(service.displayName);
    }
    return names;
}

// stable_sort keeps input order among items the comparator calls equivalent, so each expected list
// is fixed.
std::vector<ServiceItem> sorted(std::vector<ServiceItem> items, const std::optional<std::string>& preferred) {
    std::stable_sort(items.begin(), items.end(), [&](const ServiceItem& a, const ServiceItem& b) {
        return ServiceItems::areInIncreasingOrder(a, b, preferred);
    });
    return items;
}

TEST(ServiceItems, BuildJoinsEnabledAccountsWithTheirBreakdownRows) {
    // Names are compared under the default locale, so each ordering test fixes it.
    ScopedLocale locale("en_US");
    ProviderInfo shortNamed = account("s", "Long Name");
    shortNamed.shortName = "Short";
    ProviderInfo emptyShortName = account("e", "Shown");
    emptyShortName.shortName = "";
    ProviderInfo prepaid = account("b", "Balance", "", "Label");
    prepaid.balance = balance(12, "eur");
    // Only this row carries model breakdown rows, so only the work item gets hasBreakdown, along
    // with its usageDisplay text.
    ProviderBreakdown detailed = row("p", {{"USD", 3}}, "work");
    detailed.modelBreakdown = {ModelBreakdownRow{}};
    detailed.usageDisplay = "1,200 calls";
    ProviderBreakdown subscription = row("sub", {{"USD", 20}}, "x", "subscription", "Plan");
    subscription.modelBreakdown = {ModelBreakdownRow{}};

    // The disabled p:old and off accounts yield no items; p and q each yield one item per enabled
    // instance.
    const std::vector<ProviderInfo> providers = {
        account("p", "Name", "work", "Work"),
        account("p", "Name", "home", "Home"),
        account("p", "Name", "old", "Old", false),
        account("q", "Unlabelled", "one"),
        account("q", "Unlabelled", "two", ""),
        shortNamed,
        emptyShortName,
        prepaid,
        account("off", "Disabled", "", std::nullopt, false),
    };
    const std::vector<ProviderBreakdown> breakdown = {
        row("p", {{"USD", 1}}, "home"),
        detailed,
        row("p", {{"USD", 9}}, "home"),  // a later row with the same key replaces the earlier one
        row("off", {{"USD", 100}}),      // no enabled account: dropped
        row("nobody", {{"USD", 100}}),
        subscription,
        row("sub", {{"USD", 20}}, "", "subscription", "Plan"),  // kept: subscriptions are not joined
    };

    // Names come from shortName when it is nonempty (Short) and from displayName when it is empty
    // (Shown). A label is appended after a middle dot (Name · Home), yet Balance, whose instance
    // key is empty, shows without its label Label.
    const std::vector<ServiceItem> items = ServiceItems::build(providers, breakdown, std::nullopt);
    // EUR before USD, items without a currency last; within USD the larger spend first.
    ASSERT_EQ(namesOf(items), (Names{"Balance", "Plan", "Plan", "Name · Home", "Name · Work", "Short", "Shown",
                                     "Unlabelled", "Unlabelled"}));

    // The later USD 9 row replaced USD 1 for p:home. With no model rows, hasBreakdown stays false.
    const ServiceItem& home = items[3];
    // The id joins provider and instance key with a colon; routeKey puts the kind in front of it.
    EXPECT_EQ(home.id, "p:home");
    EXPECT_EQ(home.routeKey(), "provider:p:home");
    EXPECT_EQ(home.totals, (CurrencyMap{{"USD", 9}}));
    EXPECT_FALSE(home.hasBreakdown);

    // Designated initializers leave every unnamed field at its default, so this equality also
    // checks that the other fields, balance among them, are at their defaults.
    const ServiceItem work{.id = "p:work",
                           .providerID = "p",
                           .instanceKey = "work",
                           .kind = ServiceItemKind::provider,
                           .displayName = "Name · Work",
                           .totals = {{"USD", 3}},
                           .hasBreakdown = true,
                           .usageDisplay = "1,200 calls"};
    EXPECT_EQ(items[4], work);

    const ServiceItem plan{.id = "sub",
                           .providerID = "sub",
                           .instanceKey = "x",
                           .kind = ServiceItemKind::subscription,
                           .displayName = "Plan",
                           .totals = {{"USD", 20}},
                           .hasBreakdown = true};
    // The subscription's id is its provider id alone, even though its instance key is x, and its
    // route key starts with subscription.
    EXPECT_EQ(items[1], plan);
    EXPECT_EQ(items[1].routeKey(), "subscription:sub");
    EXPECT_FALSE(items[1].isProvider());
    // The second Plan comes from the row with an empty instance key; both subscription rows
    // survive because they are not joined to an account.
    EXPECT_EQ(items[2].instanceKey, "");

    // A balance-only account becomes an item that carries its balance and has no totals.
    EXPECT_EQ(items[0].balance, prepaid.balance);
    EXPECT_TRUE(items[0].totals.empty());
    EXPECT_TRUE(items[0].isProvider());
    EXPECT_EQ(items[7].id, "q:one");
    EXPECT_EQ(items[8].id, "q:two");

    // With no providers, provider rows have no account to join, so only the two subscription rows
    // remain.
    EXPECT_TRUE(ServiceItems::build(std::nullopt, std::nullopt, "USD").empty());
    EXPECT_EQ(ServiceItems::build(std::nullopt, breakdown, "USD").size(), 2u);  // the subscriptions
}

TEST(ServiceItems, KindRawValues) {
    // Raw values are exact lower-case strings. Parsing is case-sensitive and rejects the empty
    // string.
    EXPECT_EQ(rawValue(ServiceItemKind::provider), "provider");
    EXPECT_EQ(rawValue(ServiceItemKind::subscription), "subscription");
    EXPECT_EQ(fromRawValue<ServiceItemKind>("subscription"), ServiceItemKind::subscription);
    EXPECT_EQ(fromRawValue<ServiceItemKind>("Provider"), std::nullopt);
    EXPECT_EQ(fromRawValue<ServiceItemKind>(""), std::nullopt);
}

TEST(ServiceItems, DisplayCurrencyAndSortGroup) {
    struct Case {
        const char* name;
        ServiceItem service;
        std::optional<std::string> preferred;
        std::string key;
        int group;
    };
    // The key lists the codes with positive spend, NUL-separated and in code order, so EUR comes
    // before USD even when USD is given first. When the preferred code is among them, it stands
    // alone. With no positive spend, a balance's currency, upper-cased, wins over the preferred
    // code. Group 0 is positive spend (NaN excluded, infinity included), group 1 is a balance
    // without it, and group 2 is the rest.
    const Case cases[] = {
        {"positive spend in the preferred currency", item("a", {{"EUR", 1}, {"USD", 2}}), "USD", "USD", 0},
        {"positive spend in other currencies", item("a", {{"USD", 2}, {"EUR", 1}}), "CHF", "EUR\0USD"s, 0},
        {"only positive codes count", item("a", {{"USD", 2}, {"EUR", 0}, {"GBP", -1}}), "EUR", "USD", 0},
        {"a NaN is not spending", item("a", {{"USD", nan}, {"EUR", 1}}), std::nullopt, "EUR", 0},
        {"infinite spend", item("a", {{"USD", inf}}), std::nullopt, "USD", 0},
        {"a balance without spend", item("a", {{"USD", 0}}, balance(5, "eur")), "USD", "EUR", 1},
        {"a balance without a currency", item("a", {}, balance(std::nullopt)), std::nullopt, "USD", 1},
        {"only negative totals", item("a", {{"USD", -3}, {"EUR", -1}}), std::nullopt, "EUR\0USD"s, 2},
        {"only NaN totals", item("a", {{"USD", nan}}), "USD", "USD", 2},
        {"nothing: the preferred code", item("a"), "JPY", "JPY", 2},
        {"nothing at all", item("a"), std::nullopt, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.service.displayCurrency(c.preferred), c.key);
        EXPECT_EQ(ServiceItems::sortGroup(c.service), c.group);
        EXPECT_EQ(c.service.hasSpending(), c.group == 0);
    }
    EXPECT_EQ(item("a", {{"USD", 2}}).total("USD"), 2);
    // total returns 0 for a code the item has no entry for.
    EXPECT_EQ(item("a", {{"USD", 2}}).total("EUR"), 0);
}

TEST(ServiceItems, OrderPutsThePreferredCurrencyFirstAndItemsWithoutACurrencyLast) {
    ScopedLocale locale("en_US");
    const std::vector<ServiceItem> items = {
        item("none"),
        item("usd", {{"USD", 5}}),
        item("eur+usd", {{"EUR", 1}, {"USD", 1}}),
        item("gbp", {{"GBP", 5}}),
        item("eur", {{"EUR", 1}}),
        item("chf balance", {}, balance(1, "chf")),
        item("eur+gbp", {{"EUR", 1}, {"GBP", 1}}),
    };
    // With EUR preferred every item with positive EUR spend is under EUR, and so is an item with
    // nothing at all; the rest by key.
    EXPECT_EQ(namesOf(sorted(items, "EUR")),
              (Names{"eur", "eur+gbp", "eur+usd", "none", "chf balance", "gbp", "usd"}));
    // Without it, a key of several codes sorts right after its first code alone.
    EXPECT_EQ(namesOf(sorted(items, std::nullopt)),
              (Names{"chf balance", "eur", "eur+gbp", "eur+usd", "gbp", "usd", "none"}));
    // With USD preferred, none joins usd and eur+usd under USD. Spend 5 precedes spend 1, and
    // none, in group 2, comes last; the other keys follow as CHF, EUR, EUR·GBP, GBP.
    EXPECT_EQ(namesOf(sorted(items, "USD")),
              (Names{"usd", "eur+usd", "none", "chf balance", "eur", "eur+gbp", "gbp"}));
}

TEST(ServiceItems, OrderWithinACurrency) {
    ScopedLocale locale("en_US");
    const std::vector<ServiceItem> items = {
        item("zero", {{"USD", 0}}),
        item("balance 3", {}, balance(3)),
        item("spend 1", {{"USD", 1}}),
        item("balance none", {}, balance(std::nullopt)),
        item("spend 7", {{"USD", 7}}),
        item("balance -2", {}, balance(-2)),
        item("balance 9", {}, balance(9, "usd")),
        item("also zero", {{"USD", -1}}),
    };
    // Within one key, group 0 sorts by spend, larger first, then group 1 by balance, larger first;
    // a balance with no amount lands between 3 and -2. Group 2 falls to the name, so also zero,
    // holding -1, precedes zero, holding 0.
    EXPECT_EQ(namesOf(sorted(items, "USD")), (Names{"spend 7", "spend 1", "balance 9", "balance 3", "balance none",
                                                    "balance -2", "also zero", "zero"}));

    // Spend in several currencies compares code by code, in the key's order.
    const std::vector<ServiceItem> mixed = {
        item("b", {{"EUR", 2}, {"USD", 1}}),
        item("a", {{"EUR", 2}, {"USD", 5}}),
        item("c", {{"EUR", 3}, {"USD", 0.5}}),
    };
    // All three keys are EUR\0USD. c leads on EUR 3; a and b tie on EUR 2, and a wins on USD 5
    // against 1.
    EXPECT_EQ(namesOf(sorted(mixed, std::nullopt)), (Names{"c", "a", "b"}));
}

// Taken literally, "b − a, and larger first when it is not 0" calls two infinities, or a NaN and any
// number, neither before nor after each other without being equal: no strict weak order, which the
// standard sorts are undefined over. Infinities tie and fall to the name; a NaN goes last.
TEST(ServiceItems, OrderOfNonFiniteAmounts) {
    ScopedLocale locale("en_US");
    const std::vector<ServiceItem> spending = {
        item("b", {{"USD", inf}}), item("c", {{"USD", 1e308}}), item("a", {{"USD", inf}}), item("d", {{"USD", 1}})};
    // The two infinities tie, so a precedes b by name, and both come before 1e308.
    EXPECT_EQ(namesOf(sorted(spending, std::nullopt)), (Names{"a", "b", "c", "d"}));

    const std::vector<ServiceItem> balances = {
        item("nan", {}, balance(nan)),  item("b", {}, balance(inf)), item("low", {}, balance(-inf)),
        item("a", {}, balance(inf)),    item("zero", {}, balance(0)), item("another nan", {}, balance(nan)),
    };
    // The infinities tie and fall to the name, -inf sorts after 0, and the two NaNs come last,
    // ordered between themselves by name.
    EXPECT_EQ(namesOf(sorted(balances, std::nullopt)), (Names{"a", "b", "zero", "low", "another nan", "nan"}));
}

TEST(ServiceItems, NamesFollowTheUsersLocale) {
    const std::vector<ServiceItem> items = {item("Zeta"), item("apple"), item("Ärger"), item("Banana")};
    {
        ScopedLocale locale("de_DE");
        // Under German collation Ä sorts with A and case does not lead. Byte order would instead
        // put Banana and Zeta before apple.
        EXPECT_EQ(namesOf(sorted(items, std::nullopt)), (Names{"apple", "Ärger", "Banana", "Zeta"}));
        const std::vector<ProviderInfo> providers = {account("z", "Zeta"), account("a", "apple")};
        // build applies the same name order to accounts that have no totals.
        EXPECT_EQ(namesOf(ServiceItems::build(providers, std::nullopt, std::nullopt)), (Names{"apple", "Zeta"}));
    }
    {
        // Swedish sorts Ä after Z; the collator follows the locale change on the same thread.
        ScopedLocale locale("sv_SE");
        EXPECT_EQ(namesOf(sorted(items, std::nullopt)), (Names{"apple", "Banana", "Zeta", "Ärger"}));
    }
    {
        ScopedLocale locale("en_US");
        // An item is not less than an equal one, as irreflexivity requires.
        EXPECT_FALSE(ServiceItems::areInIncreasingOrder(item("Same"), item("Same"), std::nullopt));
        // The whole name counts, past a U+0000 in it.
        EXPECT_EQ(namesOf(sorted({item("a\0z"s), item("a\0b"s)}, std::nullopt)), (Names{"a\0b"s, "a\0z"s}));
    }
}

TEST(ServiceItems, CurrencyGroups) {
    struct Case {
        const char* name;
        std::vector<ServiceItem> items;
        std::optional<std::string> preferred;
        Keys titles;
    };
    // A title marks where an item's key differs from the one before it. In these cases the first
    // item and items with an empty key carry none. After b's empty key, c's USD counts as a change
    // and is titled again. Several codes are shown joined by a middle dot.
    const Case cases[] = {
        {"sections start where the key changes",
         {item("a", {{"USD", 1}}), item("b", {{"USD", 2}}), item("c", {{"EUR", 1}}), item("d", {{"EUR", 1}}),
          item("e")},
         std::nullopt,
         {std::nullopt, std::nullopt, "EUR", std::nullopt, std::nullopt}},
        {"several codes join with a middle dot",
         {item("a", {{"GBP", 1}}), item("b", {{"USD", 1}, {"EUR", 2}})},
         "CHF",
         {std::nullopt, "EUR · USD"}},
        {"no items", {}, "USD", {}},
        {"an item without a key after one with a key", {item("a", {{"USD", 1}}), item("b"), item("c", {{"USD", 1}})},
         std::nullopt,
         {std::nullopt, std::nullopt, "USD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceItems::currencyGroups(c.items, c.preferred), c.titles);
    }
}

// Random items mix NaN, both infinities, extreme and subnormal amounts, repeated and unusual
// names, and balances with or without an amount and currency. Each item's id is its index.
ServiceItem randomItem(std::mt19937_64& random, int index) {
    static const double amounts[] = {nan, inf, -inf, 1e308, -1e308, 5e-324, 0, -1, 1, 2};
    static const char* const codes[] = {"USD", "EUR"};
    static const std::string names[] = {"a", "A", "b", "Ä", "", "b", "a\0b"s, "\xff"};
    // Draws uniformly from 0 to size - 1, so pick(3) == 0 is a one-in-three chance.
    const auto pick = [&random](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    ServiceItem service = item(names[pick(std::size(names))]);
    service.id = std::to_string(index);
    for (const char* code : codes) {
        if (pick(3) == 0) {
            service.totals[code] = amounts[pick(std::size(amounts))];
        }
    }
    if (pick(2) == 0) {
        service.balance = balance(pick(4) == 0 ? std::nullopt : std::optional<double>(amounts[pick(std::size(amounts))]),
                                  pick(2) == 0 ? std::nullopt : std::optional<std::string>(codes[pick(std::size(codes))]));
    }
    return service;
}

// The order is a strict weak order whatever the amounts: irreflexive, transitive, and with
// incomparability transitive too, over every triple of random items full of NaN, ∞ and huge values.
TEST(ServiceItems, RandomOrdersAreStrictWeakOrders) {
    ScopedLocale locale("en_US");
    std::mt19937_64 random(16204);
    const std::optional<std::string> preferreds[] = {std::nullopt, "USD", "EUR"};
    for (int round = 0; round < 60; ++round) {
        std::vector<ServiceItem> items;
        for (int i = 0; i < 14; ++i) {
            items.push_back(randomItem(random, i));
        }
        const std::optional<std::string>& preferred = preferreds[round % 3];
        const std::size_t n = items.size();
        // The whole less matrix is computed once, so the triple loops below read stored results
        // instead of calling the comparator n³ times.
        std::vector<std::vector<bool>> less(n, std::vector<bool>(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                less[i][j] = ServiceItems::areInIncreasingOrder(items[i], items[j], preferred);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_FALSE(less[i][i]) << round;
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t k = 0; k < n; ++k) {
                    if (less[i][j] && less[j][k]) {
                        ASSERT_TRUE(less[i][k]) << round << ": " << i << " < " << j << " < " << k;
                    }
                    // This check fails when a value, such as a NaN, is equivalent to two items
                    // that are not equivalent to each other.
                    const bool ijEquivalent = !less[i][j] && !less[j][i];
                    const bool jkEquivalent = !less[j][k] && !less[k][j];
                    if (ijEquivalent && jkEquivalent) {
                        ASSERT_TRUE(!less[i][k] && !less[k][i]) << round << ": " << i << " ~ " << j << " ~ " << k;
                    }
                }
            }
        }
    }
}

// Each thread keeps its own collator: lists built at once on several threads come out the same.
TEST(ServiceItems, ConcurrentBuildsAgree) {
    // The locale is set on this thread before any worker starts.
    ScopedLocale locale("de_DE");
    std::vector<ProviderInfo> providers;
    std::vector<ProviderBreakdown> breakdown;
    for (int i = 0; i < 40; ++i) {
        const std::string id = "p" + std::to_string(i);
        // Names alternate Äpfel and apfel with a few suffixes, so the German collator decides many
        // comparisons.
        providers.push_back(account(id, (i % 2 == 0 ? "Äpfel " : "apfel ") + std::to_string(i % 7)));
        breakdown.push_back(row(id, {{"USD", static_cast<double>(i % 3)}}));
    }
    const std::vector<ServiceItem> expected = ServiceItems::build(providers, breakdown, "USD");
    std::vector<std::vector<ServiceItem>> results(4);
    {
        // The jthreads join when this block ends, so every result is complete before the
        // comparison below.
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            // Each thread writes only its own result and rebuilds 20 times so that its builds
            // overlap with the others.
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    result = ServiceItems::build(providers, breakdown, "USD");
                }
            });
        }
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace outlayer
