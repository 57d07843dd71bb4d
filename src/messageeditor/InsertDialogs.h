// The two insertion dialogs of the editor: "Insert Data Field" picks one field of the host's
// catalogue and gives its insert text; "Hyperlink" asks for a link target and can put a data
// field into it, so a link can point to a per-recipient address.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class CDataFieldsEnumerator;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CInsertDataFieldDialog : public QDialog {
public:
    CInsertDataFieldDialog(std::shared_ptr<CDataFieldsEnumerator> fields, QWidget* parent);

    // After Insert: the chosen field's "$(NAME)".
    const std::string& GetInsertText() const { return insertText_; }

private:
    void OnSelectionChanged();
    void Insert();

    std::shared_ptr<CDataFieldsEnumerator> fields_;
    QListWidget* list_;
    QLabel* description_;
    QPushButton* insert_;
    std::string insertText_;
};

class CInsertLinkDialog : public QDialog {
public:
    CInsertLinkDialog(const std::string& url, std::shared_ptr<CDataFieldsEnumerator> fields,
                      QWidget* parent);

    // After OK: the target as typed.
    std::string GetUrl() const;

private:
    void InsertField();

    std::shared_ptr<CDataFieldsEnumerator> fields_;
    QLineEdit* url_;
};
