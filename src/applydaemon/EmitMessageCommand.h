// A command that changes nothing and only carries a text for the action log, such as
// "Message ignored: loop detected.".
#pragma once

#include "applydaemon/FilterCommand.h"

#include <string>
#include <utility>

namespace ApplyDaemon {

class EmitMessageCommand : public FilterCommand {
public:
    explicit EmitMessageCommand(std::string text) : text_(std::move(text)) {}

    const std::string& GetText() const { return text_; }

    bool Execute() override { return true; }
    void Undo() override {}
    void Accept(FilterCommandVisitor& visitor) const override { visitor.Visit(*this); }

private:
    std::string text_;
};

} // namespace ApplyDaemon
