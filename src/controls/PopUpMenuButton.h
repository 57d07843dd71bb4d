// A push button that drops a menu at its top-right corner when clicked; the chosen action runs
// as the menu's owner connected it. Without a caption the button shows a right-pointing arrow.
#pragma once

#include <QPointer>
#include <QPushButton>

class QMenu;

class CPopUpMenuButton : public QPushButton {
public:
    // The menu stays the caller's.
    explicit CPopUpMenuButton(QMenu* menu, QWidget* parent = nullptr);

    // Where the menu opens, in screen coordinates.
    QPoint MenuPosition() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DropMenu();

    QPointer<QMenu> menu_;
};
