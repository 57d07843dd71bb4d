// The list of received messages the sample message dialog shows: the incoming mail report,
// narrowed to the dialog's account, listing only what is received while it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IncomingMailManager;
class QWidget;

class ISampleMessageList {
public:
    virtual ~ISampleMessageList() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetShowActions(bool show) = 0;
    virtual void SetAccountFilter(std::function<bool(std::int64_t accountId)> filter) = 0;
    // Shows the rows received so far.
    virtual void Populate() = 0;
    // What the list shows while it has no rows.
    virtual void SetEmptyText(const std::string& text) = 0;
    // "" when no row is selected.
    virtual std::string GetSelectedMessageUid() const = 0;
};

using SampleMessageListFactory =
    std::function<std::unique_ptr<ISampleMessageList>(IncomingMailManager&, QWidget* parent)>;
