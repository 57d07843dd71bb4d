// "Insert Footer" and "Insert Header": edit the text a rule adds below or above forwarded
// messages, and whether that text is HTML. Written back to the message part on OK only.
#pragma once

#include <QDialog>

namespace DataLayer {
class CMessageInMem;
}
using DataLayer::CMessageInMem;
class QCheckBox;
class QPlainTextEdit;

enum class MessagePart { Footer, Header };

class CMessagePartDialog : public QDialog {
public:
    CMessagePartDialog(MessagePart kind, CMessageInMem& part, QWidget* parent = nullptr);

private:
    void OnOk();

    CMessageInMem& part_;
    QPlainTextEdit* text_;
    QCheckBox* html_;
};

class CFooterDialog : public CMessagePartDialog {
public:
    explicit CFooterDialog(CMessageInMem& part, QWidget* parent = nullptr)
        : CMessagePartDialog(MessagePart::Footer, part, parent)
    {
    }
};

class CHeaderDialog : public CMessagePartDialog {
public:
    explicit CHeaderDialog(CMessageInMem& part, QWidget* parent = nullptr)
        : CMessagePartDialog(MessagePart::Header, part, parent)
    {
    }
};
