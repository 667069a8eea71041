#include "appstartup.h"

#include "ktapplication.h"

int main(int argc, char **argv)
{
    tolmar::TKTApplication app(argc, argv);
    // With qor.ini naming a server, every login asks the Qor service (the start-up's own wiring).
    tolmar::AppStartup startup(tolmar::StartupServices::Interactive());
    return startup.Run();
}
