// The one QApplication of a Qt test executable (offscreen), made on first use.
#pragma once

#include <QApplication>

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "pursuivo-test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}
