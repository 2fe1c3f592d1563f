#include "OutlayerKit/broker/BrokerConcreteRequest.h"
#include "OutlayerKit/broker/BrokerJSON.h"

#include <utility>

namespace outlayer {

BrokerConcreteRequest::BrokerConcreteRequest(std::string url_, std::string method_, BrokerHeaders headers_,
                                             std::optional<std::string> body_, std::string purpose_,
                                             std::optional<std::string> reqSig_)
    : url(std::move(url_)),
      method(std::move(method_)),
      headers(std::move(headers_)),
      body(std::move(body_)),
      purpose(std::move(purpose_)),
      reqSig(std::move(reqSig_)) {}

BrokerConcreteRequest::BrokerConcreteRequest(const JSONValue& json) {
    using BrokerJSON::stringMember;
    if (json.objectValue() == nullptr) {
        return;
    }
    url = stringMember(json, "url").value_or("");
    method = stringMember(json, "method").value_or("GET");
    const JSONValue* headerValues = json.member("headers");
    if (const JSONObject* object = headerValues ? headerValues->objectValue() : nullptr) {
        for (const JSONMember& member : *object) {
            const std::string* text = member.value.stringValue();
            headers[member.key] = text ? *text : std::string();
        }
    }
    body = stringMember(json, "body");
    purpose = stringMember(json, "purpose").value_or("");
    reqSig = stringMember(json, "req_sig");
}

}  // namespace outlayer
