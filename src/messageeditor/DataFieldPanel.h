// The panel of data fields beside the body editor: an "Insert field" group with its hint, then
// one group per category in the order the categories first occur in the catalogue, each holding
// its fields in catalogue order. The panel never takes the focus, so a click inserts the field
// where the user was typing.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <memory>

class CDataFieldsEnumerator;

class CDataFieldPanel : public QTreeWidget {
public:
    // `onField` gets the catalogue index of a clicked field.
    CDataFieldPanel(QWidget* parent, std::function<void(std::size_t)> onField);

    void Fill(const CDataFieldsEnumerator& fields);

    // Clicks the field of that catalogue index, as the user does.
    void ClickField(std::size_t index);

private:
    std::function<void(std::size_t)> onField_;
};
