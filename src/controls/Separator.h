// Separator lines of dialogs: CSeparator, an etched line (vertical when the control is narrower
// than tall, else horizontal), and CStaticSeparator, a bold section heading followed by such a
// line across the rest of its width.
#pragma once

#include <QWidget>

class CSeparator : public QWidget {
public:
    explicit CSeparator(QWidget* parent = nullptr);
    bool IsVertical() const { return width() < height(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CStaticSeparator : public QWidget {
public:
    explicit CStaticSeparator(const QString& text = {}, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    CSeparator* Line() const { return line_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Layout();
    // The heading as shown: "&&" is one ampersand and a single "&" marks the mnemonic.
    QSize HeadingSize(const QString& text) const;

    QString text_;
    CSeparator* line_;
};
