// A hyperlink label that also works from the keyboard: it takes the focus, shows a focus frame,
// and Space activates it as a click does. Activating opens its web or mail address (OpenUrl
// opens nothing else), unless the dialog handles the activation itself.
#pragma once

#include <QLabel>

#include <functional>

class CURLLink : public QLabel {
public:
    CURLLink(const QString& text, const QString& address, QWidget* parent = nullptr);

    // Replaces opening the address.
    void SetActivateHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Runs the handler, or opens the address; false when the address was not opened.
    bool Activate();
    QString Address() const { return address_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString address_;
    std::function<void()> handler_;
};
