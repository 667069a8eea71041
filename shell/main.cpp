#include "appstartup.h"

#include "ktapplication.h"
#include "qorlogin.h"

int main(int argc, char **argv)
{
    tolmar::TKTApplication app(argc, argv);
    tolmar::StartupServices services = tolmar::StartupServices::Interactive();
    // With qor.ini naming a server, every login asks the Qor service.
    services.outsideLogin = tolmar::LoginViaQor;
    tolmar::AppStartup startup(std::move(services));
    return startup.Run();
}
