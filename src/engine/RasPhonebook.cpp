#include "engine/RasPhonebook.h"

#include "utility/runtime/ZqkException.h"

namespace {

const char* const noPhonebook = "this system has no dial-up phonebook. Set the connection up in "
                                "the dial-up helper program and enter its name here.";

} // namespace

void ListRasEntries(std::vector<std::string>&) {}

void CreateRasPhonebookEntry()
{
    ThrowZqkException(std::string("Failed to create a RAS connection : ") + noPhonebook);
}

void EditRasPhonebookEntry(const std::string&)
{
    ThrowZqkException(std::string("An error occurred while editing a RAS connection : ") +
                      noPhonebook);
}

void DeleteRasPhonebookEntry(const std::string&)
{
    ThrowZqkException(std::string("An error occurred while editing a RAS connection : ") +
                      noPhonebook);
}
