// The commands the filter carried out for the current message, and how they end: reported after
// the messenger's commit, or undone, last first, on a discard. Either way the queue is left empty,
// so nothing is undone twice and nothing undone is reported later.
#include "applydaemon/FilterImpl.h"

#include "applydaemon/ActionLogger.h"

#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <exception>
#include <utility>

namespace ApplyDaemon {

namespace {

using Commands = std::vector<std::unique_ptr<FilterCommand>>;

// Of several commands that say the same (member-mode changes of one address), only the last is
// reported. Nothing is undone: every command took effect when it was made.
void RemoveSupersededCommands(Commands& commands)
{
    for (std::size_t index = 0; index < commands.size();) {
        bool superseded = false;
        for (std::size_t later = index + 1; later < commands.size() && !superseded; ++later)
            superseded = commands[index]->IsSameAs(*commands[later]);
        if (superseded)
            commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(index));
        else
            ++index;
    }
}

void Report(const Commands& commands, const ActionLogger::Sink& sink)
{
    ActionLogger logger(sink);
    for (const std::unique_ptr<FilterCommand>& command : commands)
        command->Accept(logger);
}

// The command's sentence for a log line; "" when even that fails.
std::string Describe(const FilterCommand& command)
{
    std::string sentence;
    try {
        ActionLogger logger([&sentence](const std::string& text) { sentence = text; });
        command.Accept(logger);
    } catch (...) {
        sentence.clear();
    }
    return sentence;
}

} // namespace

bool Filter::Impl::ExecuteAndQueue(std::unique_ptr<FilterCommand> command)
{
    if (!command || !command->Execute())
        return false;
    queuedCommands_.push_back(std::move(command));
    return true;
}

FilterCommand& Filter::Impl::ExecuteRequired(std::unique_ptr<FilterCommand> command,
                                             const std::string& ruleName)
{
    if (!ExecuteAndQueue(std::move(command)))
        ThrowZqkException("Error applying rule \"" + ruleName + "\"", 0);
    return *queuedCommands_.back();
}

std::vector<std::string> Filter::Impl::Commit()
{
    messenger_.Commit();
    // The mail has gone to the job store: from here on nothing may undo the commands.
    Commands committed = std::exchange(queuedCommands_, {});
    RemoveSupersededCommands(committed);
    Report(committed, &ActionLogger::WriteToLog);
    std::vector<std::string> texts;
    Report(committed, [&texts](const std::string& sentence) { texts.push_back(sentence); });
    return texts;
}

void Filter::Impl::Discard()
{
    Commands discarded = std::exchange(queuedCommands_, {});
    try {
        messenger_.Discard();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "The mail composed by the rules could not be dropped: %s",
                 ExceptionErrorText(&error).c_str());
    } catch (...) {
        WriteLog(LogLevel::Error, "The mail composed by the rules could not be dropped.");
    }
    for (auto command = discarded.rbegin(); command != discarded.rend(); ++command) {
        try {
            (*command)->Undo();
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Error, "An action of the rules could not be undone (%s): %s",
                     Describe(**command).c_str(), ExceptionErrorText(&error).c_str());
        } catch (...) {
            WriteLog(LogLevel::Error, "An action of the rules could not be undone (%s).",
                     Describe(**command).c_str());
        }
    }
}

} // namespace ApplyDaemon
