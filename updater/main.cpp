// The updater: replaces the main program's files in its own folder with a newer version.
#include "ktlog2.h"
#include "pelvaneform.h"
#include "programfolder.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The logs folder and an empty main log beside the updater; nothing is written to it.
    tolmar::SetupLogPaths();
    tolmar::pelvane::TMainForm form(tolmar::ProgramFolder());
    form.show();
    return app.exec();
}
