// "About Pursuivo": the version, the maker's web address and ownership line, over the picture
// "images/About256.bmp" beside the program when there is one.
#pragma once

#include <QDialog>
#include <QPixmap>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};
