/*
 * Builds a dialog of labels, a link and an OK button in a column, and paints a picture behind
 * them. The constructor loads the picture once, and paintEvent draws it each time the dialog is
 * repainted.
 */
#include "gui/help/CAboutDlg.h"

#include "controls/UrlLink.h"
#include "engine/VersionText.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kMakerAddress = "https://www.quellan.example/pursuivo";
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("aboutDialog");
    setWindowTitle("About Pursuivo");
    // A missing picture leaves the background plain, without a message.
    picture_.load(QDir(QCoreApplication::applicationDirPath()).filePath("images/About256.bmp"));
    auto* version = new QLabel(QString::fromStdString(FormatVersionText()), this);
    version->setObjectName("versionText");
    auto* visit = new QLabel("Please visit", this);
    auto* link = new CURLLink(kMakerAddress, kMakerAddress, this);
    link->setObjectName("makerLink");
    auto* updates = new QLabel("to get the latest version, support and updates.", this);
    auto* ownership = new QLabel("Copyright \u00a9 Quellan. All rights reserved.", this);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    // As the default button, OK also answers Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : {static_cast<QWidget*>(version), static_cast<QWidget*>(visit),
                            static_cast<QWidget*>(link), static_cast<QWidget*>(updates),
                            static_cast<QWidget*>(ownership)})
        layout->addWidget(widget);
    layout->addStretch(1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    resize(420, 280);
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    // A picture that failed to load is null and is skipped.
    if (!picture_.isNull()) {
        QPainter painter(this);
        // Source and target have the same size, so nothing is scaled: at 420 by 280, a larger
        // picture shows its top left 420 by 280 pixels. The labels are child widgets, painted
        // afterwards on top of it.
        painter.drawPixmap(rect(), picture_, QRect(0, 0, width(), height()));
    }
    QDialog::paintEvent(event);
}
