// Help topics: every window's help context id (131072 plus the resource id for dialogs and the
// main frame, the control id alone for controls) leads to a topic page named after the window's
// resource symbol. The pages live in the program's "help" folder beside the executable, with a
// contents page; the help generator writes them (HelpPages.h) from the texts of each topic.
#pragma once

#include <filesystem>
#include <span>
#include <string>

inline constexpr int kDialogContext = 131072;

struct HelpTopic {
    int contextId;
    const char* name;
};

// The 76 topics.
std::span<const HelpTopic> HelpTopics();

struct HelpTutorial {
    const char* title;
    const char* topic;
};
// The getting-started tutorials the New dialog offers, in its order.
std::span<const HelpTutorial> HelpTutorials();
// The topic of a help context id; "" for an id without one.
std::string GetHelpTopicName(int contextId);

// The folder of the help pages: "help" beside the running program.
std::filesystem::path HelpFolder();
inline constexpr const char* kHelpContentsPage = "index.htm";
// The page of a topic name, "<name>.htm".
std::string HelpTopicPage(const std::string& name);
