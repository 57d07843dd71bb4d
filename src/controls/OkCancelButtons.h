// The OK and Cancel row of a small dialog, named "ok" and "cancel" for tests: OK runs the
// dialog's own handler (which decides whether to accept), Cancel rejects.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include <functional>

class CDialogExt;

QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, std::function<void()> onOk);
// The same row for a validating dialog: OK becomes its OK button, which validates before it
// accepts.
QDialogButtonBox* MakeOkCancelButtons(CDialogExt* dialog);
