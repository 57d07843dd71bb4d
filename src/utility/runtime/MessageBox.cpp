/*
 * Turns flags and texts into one answer, the id of a button. The Show functions all lead to
 * ZqkMessageBox, which packs its arguments into a request and passes it to one of three answerers:
 * the program-end path, the registered hook or the path without display. MessageBoxButtons decides
 * what the flags offer, and both logged paths take their answer from its list, so they return an
 * id that the box would have had.
 */
#include "utility/runtime/MessageBox.h"

#include "utility/log/Log.h"
#include "utility/process/ProgramEnd.h"
#include "utility/runtime/StringTable.h"
#include "utility/text/PrintableText.h"

#include <atomic>

namespace {

// Atomic, so one thread may raise a box while another sets the hook; null means no display.
std::atomic<MessageBoxHook> messageBoxHook{nullptr};

// True when all the given bits are set, not just some: 0x24 holds MB_YESNO (0x4) but not
// MB_RETRYCANCEL (0x5), since 0x24 & 0x5 is 0x4. Bits of 0 would match any flags, so MB_OK has no
// test and is what remains at the end.
bool HasBits(unsigned flags, unsigned bits)
{
    return (flags & bits) == bits;
}

LogLevel LevelOf(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Error:
        return LogLevel::Error;
    case MessageBoxIcon::Warning:
        return LogLevel::Warning;
    default:
        return LogLevel::Info;
    }
}

// Without a GUI nobody can answer: the text goes to the log and the default button is taken.
int AnswerWithoutDisplay(const MessageBoxRequest& request)
{
    const int answer = DefaultMessageBoxAnswer(request.flags);
    std::string text = request.mainInstruction;
    for (const std::string* part : {&request.content, &request.details})
        if (!part->empty())
            text += " " + *part;
    WriteLog(LevelOf(MessageBoxIconOf(request.flags)), "Message (no display, answered %d): %s",
             answer, text.c_str());
    return answer;
}

// Nobody is left to answer once the session ends the program: the box is logged and answered
// as its Escape key would (Cancel, else No), so that no question goes ahead with a change.
int AnswerAsTheProgramEnds(const MessageBoxRequest& request)
{
    int answer = MessageBoxButtons(request.flags).front().id;
    // The last match wins and Cancel follows No in the list, so Yes/No/Cancel gives IDCANCEL and
    // Yes/No gives IDNO. A lone OK keeps the first button's id.
    for (const auto& button : MessageBoxButtons(request.flags))
        if (button.id == IDCANCEL || button.id == IDNO)
            answer = button.id;
    WriteLog(LevelOf(MessageBoxIconOf(request.flags)),
             "Message (the program is ending, answered %d): %s %s", answer,
             request.mainInstruction.c_str(), request.content.c_str());
    return answer;
}

// The details scroll: a few pages, which they lay out in a fraction of a second even as one word.
constexpr ShownTextBound kDetailsBound{16000, 2000};

std::string Paragraphs(std::initializer_list<const std::string*> texts)
{
    std::string joined;
    for (const std::string* text : texts)
        if (!text->empty())
            joined += (joined.empty() ? "" : "\n\n") + *text;
    return joined;
}

} // namespace

MessageBoxRequest ShownMessageBoxTexts(const MessageBoxRequest& request)
{
    MessageBoxRequest shown = request;
    bool mainCut = false;
    bool contentCut = false;
    bool detailsCut = false;
    shown.mainInstruction = ShownText(request.mainInstruction, kLabelTextBound, &mainCut);
    if (!(request.flags & MB_CONTENTMARKUP))
        shown.content = ShownText(request.content, kLabelTextBound, &contentCut);
    // One cut label brings both labels in whole, ahead of the original details.
    const std::string details =
        mainCut || contentCut
            ? Paragraphs({&request.mainInstruction, &request.content, &request.details})
            : request.details;
    shown.details = ShownText(details, kDetailsBound, &detailsCut);
    if (detailsCut)
        WriteLog(LevelOf(MessageBoxIconOf(request.flags)),
                 "A message box shows this text in part: %s", details.c_str());
    return shown;
}

std::vector<MessageBoxButton> MessageBoxButtons(unsigned flags)
{
    // The button values share bits, so the wider ones are tested first: 0x5 contains 0x4 and 0x1,
    // and 0x3 contains 0x1. With MB_OKCANCEL tested earlier, Retry/Cancel would come out as
    // OK/Cancel.
    if (HasBits(flags, MB_RETRYCANCEL))
        return {{"&Retry", IDRETRY}, {"&Cancel", IDCANCEL}};
    if (HasBits(flags, MB_YESNO))
        return {{"&Yes", IDYES}, {"&No", IDNO}};
    if (HasBits(flags, MB_YESNOCANCEL))
        return {{"&Yes", IDYES}, {"&No", IDNO}, {"&Cancel", IDCANCEL}};
    if (HasBits(flags, MB_OKCANCEL))
        return {{"OK", IDOK}, {"&Cancel", IDCANCEL}};
    if (HasBits(flags, MB_IGNORECANCEL))
        return {{"&Ignore", IDIGNORE}, {"&Cancel", IDCANCEL}};
    return {{"OK", IDOK}};
}

int DefaultMessageBoxAnswer(unsigned flags)
{
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(flags);
    // The size check covers MB_DEFBUTTON2 on a box with one button. For 0x104 the buttons are Yes
    // and No, so the answer is IDNO (7).
    return HasBits(flags, MB_DEFBUTTON2) && buttons.size() >= 2 ? buttons[1].id
                                                                : buttons.front().id;
}

MessageBoxIcon MessageBoxIconOf(unsigned flags)
{
    // 0x30 includes the bit of MB_ICONERROR, so with the error test first a warning would come out
    // as an error.
    if (HasBits(flags, MB_ICONWARNING))
        return MessageBoxIcon::Warning;
    if (HasBits(flags, MB_ICONERROR))
        return MessageBoxIcon::Error;
    if (HasBits(flags, MB_ICONINFORMATION))
        return MessageBoxIcon::Information;
    return MessageBoxIcon::None;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook.store(hook);
}

int ZqkMessageBox(QWidget* parent, const std::string& mainInstruction, const std::string& content,
                  const std::string& details, const std::string& checkBoxText, bool* checked,
                  unsigned flags)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.mainInstruction = mainInstruction;
    request.content = content;
    request.details = details;
    request.checkBoxText = checkBoxText;
    request.checked = checked && *checked;
    request.flags = flags;
    // Loaded once, so the null test and the call use the same pointer even if the hook changes in
    // between.
    MessageBoxHook hook = messageBoxHook.load();
    int answer = ProgramEndRequested() ? AnswerAsTheProgramEnds(request)
                 : hook                ? hook(request)
                                       : AnswerWithoutDisplay(request);
    // Only the hook can change the request; the other two paths take it as const, so the caller
    // gets its own value back.
    if (checked)
        *checked = request.checked;
    return answer;
}

int ShowMessageWithDetails(QWidget* parent, const std::string& mainInstruction,
                           const std::string& content, const std::string& details, unsigned flags)
{
    return ZqkMessageBox(parent, mainInstruction, content, details, {}, nullptr, flags);
}

int ShowMessageWithContent(QWidget* parent, const std::string& mainInstruction,
                           const std::string& content, unsigned flags)
{
    return ShowMessageWithDetails(parent, mainInstruction, content, {}, flags);
}

int ShowMessage(QWidget* parent, const std::string& text, unsigned flags)
{
    return ShowMessageWithDetails(parent, text, {}, {}, flags);
}

int ShowMessageFromResource(QWidget* parent, int stringId, unsigned flags)
{
    return ShowMessage(parent, LoadResourceString(stringId), flags);
}
