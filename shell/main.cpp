#include "appstartup.h"

#include "ktapplication.h"

int main(int argc, char **argv)
{
    tolmar::TKTApplication app(argc, argv);
    tolmar::AppStartup startup;
    return startup.Run();
}
