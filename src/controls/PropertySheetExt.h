// Property sheets: a dialog of pages on tabs, or a wizard that walks through them. OK, Next and
// Finish first ask every page, shown or not, whether its input is acceptable; the first page that
// refuses becomes the current one with a tip at the control at fault. Cancel and Back never ask.
// The buttons carry fixed English captions from a caption map, the same on every system language;
// sheets have no Apply button. Help opens the help of the page shown. A sheet opens wide enough to
// show every tab title whole.
#pragma once

#include <QDialog>

#include <cstdint>
#include <map>
#include <string>

class QHBoxLayout;
class QPushButton;
class QTabWidget;

// A sheet button's item id and its caption.
using ButtonCaptions = std::map<std::uint32_t, std::string>;

inline constexpr int kSheetOkId = 1;
inline constexpr int kSheetCancelId = 2;
inline constexpr int kSheetHelpId = 9;
inline constexpr int kSheetApplyId = 12321;
inline constexpr int kSheetBackId = 12323;
inline constexpr int kSheetNextId = 12324;
inline constexpr int kSheetFinishId = 12325;

// A new copy of OK, Cancel, Help, Apply, Back, Next and Finish with their English captions.
ButtonCaptions GetStandardButtonCaptions();

class CPropertySheetExt : public QDialog {
public:
    CPropertySheetExt(const QString& caption, ButtonCaptions captions, QWidget* parent,
                      int startPage);

    // Appends a page; its window title is its tab's text.
    void AddPage(QWidget* page);
    // Takes the page out of the sheet without deleting it; nothing when the sheet lacks it.
    void RemovePage(QWidget* page);
    bool HasPage(QWidget* page) const;
    // Shows Back, Next and Finish instead of the tabs and OK.
    void SetWizardMode();
    bool IsWizard() const { return wizard_; }

    int PageCount() const;
    QWidget* Page(int index) const;
    int ActivePageIndex() const;
    // Makes the page current, building it first when needed.
    void SetActivePage(int index);
    // The sheet's button with that item id; null for ids it has no button for (Apply).
    QPushButton* Button(int id) const;

    // Asks every page in order, building the pages never shown; the first refusing page becomes
    // current, with the tip and the focus at its control when the page has it. True when every
    // page accepts.
    bool ValidatePages();

protected:
    void showEvent(QShowEvent* event) override;
    // Runs the command of a sheet button.
    virtual void OnCommand(int id);

    QTabWidget* Tabs() const { return tabs_; }
    // Puts a button of the sheet's own at the left end of the button row.
    void AddLeftButton(QPushButton* button);
    // Keeps the tab titles from being elided and, unless the caller gave the sheet its size,
    // widens the sheet until the whole tab row shows.
    void ShowWholeTabTitles(bool sizeGiven);

private:
    void ApplyCaptions();
    void UpdateWizardButtons();

    ButtonCaptions captions_;
    QTabWidget* tabs_;
    QHBoxLayout* buttonRow_;
    std::map<int, QPushButton*> buttons_;
    int startPage_;
    bool wizard_ = false;
    bool initialised_ = false;
};

// A sheet with the standard captions that, when first shown, fits itself to its start page
// rather than to its largest page.
class CSmallPropertySheet : public CPropertySheetExt {
public:
    CSmallPropertySheet(const QString& caption, QWidget* parent, int startPage);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitToStartPage();

    bool fitted_ = false;
};
