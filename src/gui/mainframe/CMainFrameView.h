// What the main frame asks of its views: which of its commands they enable, to run New, Edit and
// Delete, and which kinds of new items they offer the New dialog. Qt-free.
#pragma once

#include <memory>
#include <vector>

class CNewItem;

class CMainFrameView {
public:
    virtual ~CMainFrameView() = default;
    virtual bool IsCommandEnabled(int command) = 0;
    virtual void ExecuteCommand(int command) = 0;
    virtual std::vector<std::shared_ptr<CNewItem>> GetNewItemKinds() { return {}; }
};
