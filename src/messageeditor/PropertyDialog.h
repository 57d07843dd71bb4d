// CPropertyDialog: a handful of named text values asked for in one two-column table under the
// caller's title. The caller adds the rows, runs the dialog and reads the values back by name. A
// value that must be a whole number of a range is refused at OK when it is not one.
#pragma once

#include "controls/DialogExt.h"
#include "utility/text/NumberRange.h"

#include <optional>
#include <string>
#include <vector>

class QTableWidget;

class CPropertyDialog : public CDialogExt {
public:
    CPropertyDialog(const std::string& title, QWidget* parent);

    // Only before the dialog runs.
    void AddProperty(const std::string& name, const std::string& initialValue,
                     std::optional<NumberRange> numbers = std::nullopt);
    // The value of the first row of that name; the internal error for a name never added.
    std::string GetPropertyValue(const std::string& name) const;

    QTableWidget* Grid() const { return grid_; }

protected:
    void Validate(int& id, std::string& message) override;

private:
    struct Property {
        std::string name;
        std::string value;
        std::optional<NumberRange> numbers;
    };
    Property& FindProperty(const std::string& name);
    const Property& FindProperty(const std::string& name) const;
    void OnItemChanged(int row);

    QTableWidget* grid_;
    std::vector<Property> properties_;
};
