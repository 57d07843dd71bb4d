/*
 * Keeps a list of named values in step with a two-column table. AddProperty appends to both, so a
 * property's index is also its table row; edits flow back through itemChanged into the list, and
 * validation and GetPropertyValue read the list and not the cells. Names are the lookup key, so
 * the caller should give each row its own.
 */
#include "messageeditor/PropertyDialog.h"

#include "controls/DialogHelp.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kPropertyDialogId = 395;
constexpr int kGridId = 1000;

CPropertyDialog::CPropertyDialog(const std::string& title, QWidget* parent) : CDialogExt(parent)
{
    setObjectName("propertyDialog");
    SetDialogHelp(this, kPropertyDialogId);
    setWindowTitle(QString::fromStdString(title));
    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName("propertyGrid");
    grid_->setHorizontalHeaderLabels({"Property", "Value"});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    SetOkButton(buttons->button(QDialogButtonBox::Ok));
    SetControlId(kGridId, grid_);
    // Only Cancel is connected here; the OK button was handed to the base class through
    // SetOkButton.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(grid_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { OnItemChanged(item->row()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(buttons);
}

void CPropertyDialog::AddProperty(const std::string& name, const std::string& initialValue,
                                  std::optional<NumberRange> numbers)
{
    properties_.push_back({name, initialValue, numbers});
    const int row = grid_->rowCount();
    // Filling cells would raise itemChanged and run OnItemChanged on a row that is only half
    // built. The blocker lasts until the end of the method.
    const QSignalBlocker quiet(grid_);
    grid_->insertRow(row);
    auto* caption = new QTableWidgetItem(QString::fromStdString(name));
    // Without the editable flag the user cannot change the caption, which OnItemChanged uses as
    // the key to the property.
    caption->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(row, 0, caption);
    grid_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(initialValue)));
}

// Rows are matched by their caption, so a value is current as soon as its cell is left.
void CPropertyDialog::OnItemChanged(int row)
{
    const QTableWidgetItem* caption = grid_->item(row, 0);
    const QTableWidgetItem* value = grid_->item(row, 1);
    if (caption && value)
        FindProperty(caption->text().toStdString()).value = value->text().toStdString();
}

// The first number that is not one of its range is refused, its cell made the current one.
void CPropertyDialog::Validate(int& id, std::string& message)
{
    // Rows without a range are skipped, and the walk stops at the first bad number. If rows 1 and
    // 2 are both wrong, row 1 is reported and row 2 only once row 1 has been corrected. When
    // nothing is wrong, id and message keep the values they came with.
    for (std::size_t row = 0; row < properties_.size(); ++row) {
        const Property& property = properties_[row];
        if (!property.numbers || property.numbers->Read(property.value))
            continue;
        grid_->setCurrentCell(static_cast<int>(row), 1);
        id = kGridId;
        message = property.numbers->Refusal(property.name);
        return;
    }
}

std::string CPropertyDialog::GetPropertyValue(const std::string& name) const
{
    return FindProperty(name).value;
}

CPropertyDialog::Property& CPropertyDialog::FindProperty(const std::string& name)
{
    // Shares the search with the const overload. Casting const away is allowed because this
    // overload is called on a non-const dialog, which owns the property.
    return const_cast<Property&>(std::as_const(*this).FindProperty(name));
}

const CPropertyDialog::Property& CPropertyDialog::FindProperty(const std::string& name) const
{
    for (const Property& property : properties_) {
        if (property.name == name)
            return property;
    }
    ThrowZqkException(InvalidArgumentsText(), 0);
}
