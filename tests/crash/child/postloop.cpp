// A program that posts invoices without end, for the crash test: it is killed at a random moment
// and the company must hold only whole postings afterwards.
// Usage: tolmar_postloop <program folder> <data folder> <company code> <admin password>
#include "companysession.h"
#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "globals.h"
#include "installation.h"
#include "ktlog2.h"
#include "postingdialogs.h"
#include "programfolder.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tolmar;

// Ends by itself only on failure: 2 for wrong arguments, 3 for a refused login, 5 for a refused
// posting.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: tolmar_postloop <program folder> <data folder> <code> <password>\n");
        return 2;
    }
    SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    Installation::Reload();
    SetupLogPaths(QString::fromLocal8Bit(argv[1]), QStringLiteral("tolmar"));
    const QString code = QString::fromLocal8Bit(argv[3]);

    Globals().ControlDB = std::make_unique<TEControl>(QString::fromLocal8Bit(argv[2]));
    if (!Globals().ControlDB->Login(QStringLiteral("admin"), QString::fromLocal8Bit(argv[4])))
        return 3;
    CompanySession session(Globals().ControlDB->OpenCompany(code, false));
    // Nobody is there to answer a dialog, so posting gets the unattended ones.
    session.SetPostingDialogs(std::make_unique<UnattendedPostingDialogs>());
    SqlConnection &db = session.Company().Database();
    TD &td = session.Data();
    TFAC &fac = session.Invoicing();
    const int client = db.SelectValue(QStringLiteral("SELECT MIN(Serie) FROM ENT")).toInt();

    for (int i = 1;; ++i) {
        // Starts as a draft, with Lancado and Numero at 0; PostDocument turns it into a posted
        // invoice. A kill before that leaves a draft, which the crash test does not count as
        // posted. Totals cycle from 1.23 to 97.23: i = 1 gives 2.23 and i = 97 gives 1.23.
        db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, AFSTOCKS, "
                               "Lancado, Numero, template) VALUES ('FT', 'nac', ?, ?, 'EUR', ?, 23, 'NOR', 30, 1, 0, 0, 0)"),
                {td.Now().date(), client, QString::number(i % 97 + 1) + QStringLiteral(".23")});
        // Read before the line is inserted, since that insert would replace the last row id.
        const int doc = db.SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toInt();
        db.Exec(QStringLiteral("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, PRO) VALUES (?, 1, 'P', 1, 1, 0)"), {doc});
        if (!fac.PostDocument(doc, true))
            return 5;
        std::printf("posted %d\n", doc);
        // Output to a pipe is buffered, and the crash test waits for the first output before it
        // starts the delay to the kill.
        std::fflush(stdout);
    }
}
