#pragma once

#include "OutlayerKit/refresh/ForeignError.h"

#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace outlayer {

// The step of a run at which a service call failed; the raw value is the diagnostic tag's value.
enum class RefreshStep : unsigned char { vault, createRun, finalizeRun };

std::string_view rawValue(RefreshStep step) noexcept;
// The step whose raw value is exactly `rawValue`.
std::optional<RefreshStep> refreshStep(std::string_view rawValue) noexcept;

// Why a service call or the vault opening failed: the domain error itself (APIError, VaultError),
// or any other error as a ForeignError.
template <typename Domain>
class FailureCause {
public:
    static FailureCause domain(Domain error) { return FailureCause(std::move(error)); }
    static FailureCause foreign(ForeignError error) { return FailureCause(std::move(error)); }

    // The domain error when the error is one, else the foreign reading of it.
    static FailureCause from(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const Domain& domainError) {
            return domain(domainError);
        } catch (...) {
            return foreign(ForeignError::from(std::current_exception()));
        }
    }

    bool isDomain() const noexcept { return std::holds_alternative<Domain>(value_); }
    // Null unless the cause is of that case.
    const Domain* domainError() const noexcept { return std::get_if<Domain>(&value_); }
    const ForeignError* foreignError() const noexcept { return std::get_if<ForeignError>(&value_); }

    friend bool operator==(const FailureCause& a, const FailureCause& b) { return a.value_ == b.value_; }

private:
    explicit FailureCause(Domain error) : value_(std::in_place_index<0>, std::move(error)) {}
    explicit FailureCause(ForeignError error) : value_(std::in_place_index<1>, std::move(error)) {}

    std::variant<Domain, ForeignError> value_;
};

}  // namespace outlayer
