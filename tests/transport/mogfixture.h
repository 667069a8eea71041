#pragma once
// A company with posted transport documents for the files sent to the authority and the results it
// sends back: documents, result files and ZIP archives made by the test.

#include "saftfixture.h"

#include "ktappdata.h"
#include "ktdates.h"
#include "ktdialogs.h"

#include <zip.h>

namespace tolmar::test {

// Application errors are recorded; the program's temporary folder is in the sandbox.
class MogTest : public SaftTest
{
protected:
    void SetUp() override
    {
        SaftTest::SetUp();
        TKTAppData::Init(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
        RecordApplicationErrors();
        client = AddEntity("Transportes Lda");
    }
    void TearDown() override
    {
        SetFileDialogServices(FileDialogServices::Desktop());
        TKTAppData::Done();
        SaftTest::TearDown();
    }

    // A posted transport document of the client, ready for the audit file; `values` change any column.
    int Guide(const QString &tipo, int facserie, int numero, const QVariantMap &values = {})
    {
        QVariantMap row{{"Tipo", tipo},           {"FACSERIE", facserie},
                        {"Numero", numero},       {"SUFIXO", "A"},
                        {"ANO", "2025"},          {"Data", "2025-03-01"},
                        {"Lancado", 1},           {"Entidade", client},
                        {"CLINOME", "Transportes Lda"}, {"Moeda", "EUR"},
                        {"dt_sys", "2025-03-01 10:00:00"}, {"dt_status", "2025-03-01 10:00:00"},
                        {"usr_lanc", "admin"},    {"shipToMorada", "Obra"},
                        {"shipToZipcode", "1000-001 Lisboa"}, {"shipToCodPais", "054400"},
                        {"hr_inicioTransporte", "2025-03-01 15:00:00"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        const int doc = InsertRow("FAC", row);
        td->FACTable().Refresh();
        return doc;
    }
    // A row written straight into a table; answers its key.
    int InsertRow(const QString &table, const QVariantMap &row)
    {
        QStringList marks;
        QVariantList params;
        for (auto it = row.begin(); it != row.end(); ++it) {
            marks << "?";
            params << it.value();
        }
        Db().Exec("INSERT INTO " + table + " (" + row.keys().join(", ") + ") VALUES (" + marks.join(", ") + ")", params);
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    QVariant Code(int doc) { return Db().SelectValue("SELECT ATDocCodeID FROM FAC WHERE Serie = ?", {doc}); }
    QString Local(const QString &text) { return text + ", " + FormatShortDate(QDate(2025, 3, 1)) + ", Transportes Lda"; }

    QString WriteResult(const QString &children, const QString &root = "FileProcResult")
    {
        const QString path = folder + "/ResultadoProcessamentoFicheiro.xml";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + children + "</" + root + ">\n").toUtf8());
        return path;
    }
    // A ZIP archive made here with one member of that name holding `content`.
    QString WriteZip(const QString &name, const QByteArray &member, const QByteArray &content)
    {
        const QString path = folder + "/" + name;
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        zip_source_t *src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        EXPECT_GE(zip_file_add(z, member.constData(), src, ZIP_FL_ENC_UTF_8), 0);
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    static QString Info(const QString &number, const QString &code)
    {
        return "<DocumentInfo><DocumentNumber>" + number + "</DocumentNumber><ATDocCodeID>" + code +
               "</ATDocCodeID></DocumentInfo>";
    }

    int client = 0;
};

} // namespace tolmar::test
