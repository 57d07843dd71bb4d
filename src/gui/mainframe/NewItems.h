// Things the New command creates, and the presenter of the New dialog that holds them and the
// user's choice. Qt-free: a view shows the items through CNewItemEditor::IView.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrameView;

class CNewItem {
public:
    virtual ~CNewItem() = default;
    virtual std::string GetName() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual int GetIconId() const = 0;
    // The view that offered the item; none for the frame's own items.
    virtual CMainFrameView* GetView() const { return nullptr; }
    virtual void Create() = 0;
};

// A kind whose creation is an action handed in: the list view's list kinds and the frame's
// broadcast.
class CNewItemOfAction : public CNewItem {
public:
    CNewItemOfAction(std::string name, std::string description, int iconId,
                     std::function<void()> create, CMainFrameView* view = nullptr);
    std::string GetName() const override { return name_; }
    std::string GetDescription() const override { return description_; }
    int GetIconId() const override { return iconId_; }
    CMainFrameView* GetView() const override { return view_; }
    void Create() override { create_(); }

private:
    std::string name_;
    std::string description_;
    int iconId_;
    std::function<void()> create_;
    CMainFrameView* view_;
};

// The kinds, by their texts.
std::shared_ptr<CNewItem> MakeNewSimpleAutoresponder(std::function<void()> create,
                                                     CMainFrameView* view);
std::shared_ptr<CNewItem> MakeNewMailingList(std::function<void()> create, CMainFrameView* view);
std::shared_ptr<CNewItem> MakeNewBroadcast(std::function<void()> compose);

class CNewItemEditor {
public:
    using Items = std::vector<std::shared_ptr<CNewItem>>;
    class IView {
    public:
        virtual ~IView() = default;
        virtual void Show(const Items& items, int initialSelection) = 0;
        virtual void ShowDescription(const std::string&) {}
    };
    static constexpr const char* kNoSelection = "No item is selected.";

    void SetView(IView* view) { view_ = view; }
    void AddItem(std::shared_ptr<CNewItem> item) { items_.push_back(std::move(item)); }
    // The item's place, or -1 for none or an item not held.
    void SetInitialSelection(const std::shared_ptr<CNewItem>& item);
    void Start();
    // -1 clears the selection.
    void Select(int index);
    // CZqkException "No item selected." without a valid selection.
    std::shared_ptr<CNewItem> GetSelected() const;
    void CreateSelected();
    const Items& GetItems() const { return items_; }

private:
    IView* view_ = nullptr;
    Items items_;
    int initialSelection_ = -1;
    int selection_ = -1;
};
