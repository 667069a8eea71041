#include "appstartup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tolmar::AppStartup startup;
    return startup.Run();
}
