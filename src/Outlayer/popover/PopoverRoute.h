#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// One entry of the popover's navigation path: the folded "Other" slice of a currency's donut, or one
// service by its route key ("provider:…" or "subscription:…"). A plain value; nothing else is kept.
class PopoverRoute {
public:
    enum class Kind : unsigned char { other = 0, service = 1 };

    static PopoverRoute other(std::string currencyCode) { return PopoverRoute(Kind::other, std::move(currencyCode)); }
    static PopoverRoute service(std::string routeKey) { return PopoverRoute(Kind::service, std::move(routeKey)); }

    Kind kind() const noexcept { return kind_; }
    // The currency code of an `other` route, the route key of a `service` route.
    const std::string& text() const noexcept { return text_; }

    bool isOther() const noexcept { return kind_ == Kind::other; }
    bool isService() const noexcept { return kind_ == Kind::service; }

    // The case's index, then the text.
    std::size_t hash() const noexcept;

    // Same case and equal texts: `other` and `service` with one text differ.
    friend bool operator==(const PopoverRoute&, const PopoverRoute&) = default;

private:
    PopoverRoute(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

// The title of a detail page's back button: "Other" when the last `service` route with that key
// sits right above an `other` route (the page was opened from the all-services page), else
// "All services".
std::string detailBackLabel(const std::vector<PopoverRoute>& path, std::string_view routeKey);

}  // namespace outlayer

template <>
struct std::hash<outlayer::PopoverRoute> {
    std::size_t operator()(const outlayer::PopoverRoute& route) const noexcept { return route.hash(); }
};
