// CPropertyDialog: a handful of named text values asked for in one two-column table under the
// caller's title. The caller adds the rows, runs the dialog and reads the values back by name.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QTableWidget;

class CPropertyDialog : public QDialog {
public:
    CPropertyDialog(const std::string& title, QWidget* parent);

    // Only before the dialog runs.
    void AddProperty(const std::string& name, const std::string& initialValue);
    // The value of the first row of that name; the internal error for a name never added.
    std::string GetPropertyValue(const std::string& name) const;

    QTableWidget* Grid() const { return grid_; }

private:
    struct Property {
        std::string name;
        std::string value;
    };
    Property& FindProperty(const std::string& name);
    const Property& FindProperty(const std::string& name) const;
    void OnItemChanged(int row);

    QTableWidget* grid_;
    std::vector<Property> properties_;
};
