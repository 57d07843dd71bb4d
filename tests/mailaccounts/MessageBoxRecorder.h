// Stands in for the user at the program's message boxes: records each box and answers it by
// its main instruction, ticking the check box when told.
#pragma once

#include "utility/runtime/MessageBox.h"

#include <map>
#include <string>
#include <vector>

struct MessageBoxRecorder {
    struct Answer {
        int button;
        bool tick = false;
    };
    static inline std::vector<MessageBoxRequest> shown;
    static inline std::map<std::string, Answer> answers;

    static int Hook(MessageBoxRequest& request)
    {
        shown.push_back(request);
        const auto found = answers.find(request.mainInstruction);
        if (found == answers.end())
            return IDOK;
        request.checked = found->second.tick;
        return found->second.button;
    }
    static void Install(std::map<std::string, Answer> scripted = {})
    {
        shown.clear();
        answers = std::move(scripted);
        SetMessageBoxHook(&Hook);
    }
    static std::vector<std::string> Instructions()
    {
        std::vector<std::string> texts;
        for (const auto& request : shown)
            texts.push_back(request.mainInstruction);
        return texts;
    }
};
