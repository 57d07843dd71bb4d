// What the composer's check before sending found: warnings the user may ignore and errors that
// stop sending, each with a short title and an explanation, in the order they were found.
#pragma once

#include "deliverydaemon/Composer.h"

#include <string>
#include <vector>

struct CMimeMessageComposer::CheckItem {
    std::string title; // the main instruction of the message box
    std::string text;  // its content
    bool isError = false;

    bool operator==(const CheckItem& other) const = default;
};

class CMimeMessageComposer::CheckResult {
public:
    void AddWarning(std::string title, std::string text);
    void AddError(std::string title, std::string text);
    // Appends the other result's items after these.
    void Append(const CheckResult& other);

    const std::vector<CheckItem>& GetItems() const { return items_; }
    bool IsEmpty() const { return items_.empty(); }

private:
    std::vector<CheckItem> items_;
};
