/*
 * Appends coloured HTML lines to a log; the three public methods differ only in their colour.
 */
#include "mailaccounts/TestLogPane.h"

TestLogPane::TestLogPane(QWidget* parent) : QTextBrowser(parent)
{
    // Following a clicked link would replace the log with the link's target.
    setOpenLinks(false);
    setFrameShape(QFrame::StyledPanel);
}

void TestLogPane::AddInfo(const std::string& html)
{
    AddLine("#000000", html);
}

void TestLogPane::AddSuccess(const std::string& html)
{
    AddLine("#007000", html);
}

void TestLogPane::AddError(const std::string& html)
{
    AddLine("#c00000", html);
}

void TestLogPane::AddLine(const char* colour, const std::string& html)
{
    // Both places are filled in one call, so a "%1" inside the text stays as written.
    append(QString("<div style=\"color:%1\">%2</div>").arg(colour, QString::fromStdString(html)));
}
