#pragma once

#include <string>
#include <utility>

namespace outlayer {

// What one settings field shows about the last operation on it.
class FieldStatus {
public:
    enum class Case : unsigned char { failure, idle, verifying, success };

    // The sentence is shown as it stands.
    static FieldStatus failure(std::string sentence) { return FieldStatus(Case::failure, std::move(sentence)); }
    static FieldStatus idle() { return FieldStatus(Case::idle, {}); }
    static FieldStatus verifying() { return FieldStatus(Case::verifying, {}); }
    static FieldStatus success() { return FieldStatus(Case::success, {}); }

    Case statusCase() const noexcept { return case_; }
    bool is(Case statusCase) const noexcept { return case_ == statusCase; }
    // failure: the sentence; empty otherwise.
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const FieldStatus&, const FieldStatus&) = default;

private:
    FieldStatus(Case statusCase, std::string message) : case_(statusCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

}  // namespace outlayer
