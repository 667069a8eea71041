#include "mainformfixture.h"
#include "faccommands.h"
#include "saftwindows.h"

#include "companysession.h"
#include "ktexception.h"
#include "empresa.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar::test {
namespace {

// The editor's "WebService" reaches the transport-document service once the SAF-T module is
// registered; the service refuses a document that is no transport document.
TEST_F(MainFormTest, TheEditorsWebServiceReachesTheTransportDocumentDialog)
{
    TMainForm &f = ShownForm();
    SetTransportWebService(nullptr);
    RegisterSaftWindows();
    const TransportWebService &service = RegisteredTransportWebService();
    ASSERT_TRUE(bool(service));
    ASSERT_NE(f.Session(), nullptr);
    TD &td = f.Session()->Data();
    td.Company().Database().Exec("INSERT INTO FAC (Tipo, Data) VALUES ('FT', '2025-03-10')");
    const qint64 invoice = td.Company().Database().SelectValue("SELECT last_insert_rowid()").toLongLong();
    try {
        service(td, invoice);
        ADD_FAILURE() << "opened without a transport document";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "O documento actual não é um documento de transporte");
    }
    SetTransportWebService(nullptr);
}

} // namespace
} // namespace tolmar::test
