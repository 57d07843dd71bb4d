// What a step reports while it runs, kept for the tests to look at: the steps it counted and the
// notes it added.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>
#include <vector>

namespace upgradetest {

class ProgressRecorder final : public Upgrade::ProgressHandler {
public:
    void Begin() override {}
    void Step() override { ++steps; }
    void End() override {}
    void AddNote(const std::string& note) override { notes.push_back(note); }

    int steps = 0;
    std::vector<std::string> notes;
};

} // namespace upgradetest
