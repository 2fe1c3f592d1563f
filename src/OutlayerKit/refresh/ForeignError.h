#pragma once

#include "OutlayerKit/wire/DecodingError.h"

#include <exception>
#include <string>
#include <string_view>

namespace outlayer {

// An error that is not one of the domain errors a failure cause is about, reduced to a few safe,
// comparable fields. Nothing in it comes from an error's message or from the failing document.
class ForeignError {
public:
    enum class Case : unsigned char { decode, other, cancelled };

    static ForeignError decode(std::string kind, std::string field);
    static ForeignError other(std::string type);
    static ForeignError cancelled();

    // By the first rule that applies: cancellation; a decoding failure (its kind and masked path);
    // a JSON parse failure (kind "jsonParse", no field); anything else by "domain#code".
    static ForeignError from(const std::exception_ptr& error);

    Case errorCase() const noexcept { return case_; }
    // decode: "typeMismatch", "valueNotFound", "keyNotFound", "dataCorrupted", "jsonParse" or "unknown".
    const std::string& kind() const noexcept { return kind_; }
    // decode: where in the document, with every component that came from the data masked.
    const std::string& field() const noexcept { return field_; }
    // other: the error's domain, "#" and its code in decimal, such as "URLError#-1001".
    const std::string& type() const noexcept { return type_; }

    // The wire keys of the path joined by "."; positions and keys taken from the data become "*",
    // a run of them a single "*"; "(root)" for the empty path.
    static std::string maskedPathText(const CodingPath& path);

    // The stable "domain#code" of an error: our own types by name and case, standard ones by
    // family, anything else "unknown#0".
    static std::string domainAndCode(const std::exception_ptr& error);

    friend bool operator==(const ForeignError&, const ForeignError&) = default;

private:
    ForeignError(Case errorCase, std::string kind, std::string field, std::string type);

    Case case_;
    std::string kind_;
    std::string field_;
    std::string type_;
};

}  // namespace outlayer
