#include "OutlayerKit/refresh/EntryRecords.h"

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/BrokerJSON.h"

namespace outlayer::EntryRecords {

namespace {

// The first element of the plan's "requests" when that is an array of objects.
const JSONValue* firstRequest(const std::optional<JSONValue>& plan) {
    const JSONValue* requests = plan ? plan->member("requests") : nullptr;
    const JSONValue* first = requests != nullptr ? requests->element(0) : nullptr;
    return first != nullptr && first->objectValue() != nullptr ? first : nullptr;
}

std::optional<std::string> nonEmptyPurpose(const JSONValue* holder) {
    std::optional<std::string> purpose =
        holder != nullptr ? BrokerJSON::stringMember(*holder, "purpose") : std::nullopt;
    return purpose && !purpose->empty() ? purpose : std::nullopt;
}

}  // namespace

std::string planPurpose(const std::optional<JSONValue>& plan) {
    const JSONValue* program = plan ? plan->member("program") : nullptr;
    if (program != nullptr && program->objectValue() != nullptr) {
        if (auto purpose = nonEmptyPurpose(program)) {
            return *purpose;
        }
    }
    return nonEmptyPurpose(firstRequest(plan)).value_or("");
}

std::string purposeOr(const std::optional<JSONValue>& plan, std::string_view fallback) {
    std::string purpose = planPurpose(plan);
    return purpose.empty() ? std::string(fallback) : purpose;
}

std::optional<std::string> firstRequestURL(const std::optional<JSONValue>& plan) {
    const JSONValue* first = firstRequest(plan);
    return first != nullptr ? BrokerJSON::stringMember(*first, "url") : std::nullopt;
}

JSONValue skipRecord(const std::optional<JSONValue>& plan, std::string_view reason, std::string_view detail) {
    return BrokerClient::syntheticSkipResponse(firstRequestURL(plan).value_or("synthetic://" + std::string(reason)),
                                               purposeOr(plan, reason), reason, detail);
}

std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace outlayer::EntryRecords
