// Many entries typed or pasted at once (addresses, banned words), split at the separators into
// separate entries, each tested by the opener's verifier: the first refused entry keeps the
// dialog open with the verifier's message at the box.
#pragma once

#include "controls/DialogExt.h"
#include "gui/services/ListEntryService.h"

#include <string>
#include <vector>

class QPlainTextEdit;

class CListEntryDialog : public CDialogExt {
public:
    // False refuses the entry, with the message to show.
    using Verifier = IListEntryDialogs::Verifier;
    // Accepts everything.
    class NV : public Verifier {
    public:
        bool Verify(const std::string&, std::string&) override { return true; }
    };

    static constexpr const char* defaultSeparators = " \n\r;,";

    CListEntryDialog(const std::string& title, const std::string& prompt, QWidget* parent,
                     Verifier& verifier);
    void SetSeparators(const std::string& separators) { separators_ = separators; }
    // After OK: the accepted entries in the order of the text.
    const std::vector<std::string>& GetEntries() const { return entries_; }

    // The text cut at every separator, without empty pieces.
    static std::vector<std::string> SplitEntries(const std::string& text,
                                                 const std::string& separators);

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    std::vector<std::string> Split() const;

    std::string separators_ = defaultSeparators;
    Verifier& verifier_;
    std::vector<std::string> entries_;
    QPlainTextEdit* box_;
};
