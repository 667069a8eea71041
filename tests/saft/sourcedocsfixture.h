#pragma once
// A real company database with documents written straight into FAC as posting leaves them, the
// fake builder over it, and each section exported into a file of its own that xmllint must accept.

#include "fakesaftbuild.h"
#include "ledgerfixture.h"
#include "saftsourcedocs.h"
#include "saftxmlwriter.h"
#include "sectiontree.h"

#include <QBuffer>
#include <QProcess>
#include <QVariantMap>

namespace tolmar::test {

using SaftSection = void (*)(SaftBuild &, SaftXmlWriter &);

// A row written straight into a table, as posting leaves it; answers its key.
inline qint64 InsertRow(SqlConnection &db, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        marks << "?";
        params << it.value();
    }
    db.Exec("INSERT INTO " + table + " (" + values.keys().join(", ") + ") VALUES (" + marks.join(", ") + ")", params);
    return db.LastInsertRowId();
}

// Writes one section inside SourceDocuments, checks the file with xmllint and reads it back.
inline SectionNode ExportSection(SaftBuild &build, SaftSection section)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        SaftXmlWriter w(buffer);
        w.WriteProlog();
        w.StartElement("SourceDocuments");
        section(build, w);
        w.EndElement();
        w.Flush();
    }
    const QString path = SandboxDir() + "/section.xml";
    WriteFile(path, buffer.data());
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    EXPECT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    const SectionNode root = ParseSection(buffer.data());
    EXPECT_EQ(root.name, "SourceDocuments");
    return root;
}

// The message of the section's failure; empty when it succeeds.
inline QString SectionFailure(SaftBuild &build, SaftSection section)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaftXmlWriter w(buffer);
    try {
        section(build, w);
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

class SourceDocsTest : public CompanyLedgerTest
{
protected:
    void SetUp() override
    {
        CompanyLedgerTest::SetUp();
        build = std::make_unique<FakeSaftBuild>(Db());
        client = Insert("ENT", {{"Nome", "Cliente Exemplar Lda"}, {"Moeda", "EUR"}, {"Contrib", "501964843"},
                                {"Morada", "Rua das Flores 1"}, {"Zipcode", "4000-001 Porto"}, {"CodPais", "054400"}});
    }
    void TearDown() override
    {
        build.reset();
        CompanyLedgerTest::TearDown();
    }

    qint64 Insert(const QString &table, const QVariantMap &values) { return InsertRow(Db(), table, values); }

    // A posted document of the client in euros at 23 %, 100.00 + 23.00; `values` change any column.
    qint64 Doc(const QString &tipo, int numero, const QVariantMap &values = {})
    {
        QVariantMap row{{"Tipo", tipo},
                        {"Numero", numero},
                        {"FACSERIE", 1},
                        {"SUFIXO", ""},
                        {"ANO", "2025"},
                        {"Data", "2025-03-10"},
                        {"Lancado", 1},
                        {"Entidade", client},
                        {"CLINOME", "Cliente Exemplar Lda"},
                        {"CLINIF", "501964843"},
                        {"CLIMORADA", "Rua das Flores 1"},
                        {"Moeda", "EUR"},
                        {"Cambio", 1},
                        {"IvaPerc", 23},
                        {"TIPOIVA", "NOR"},
                        {"Incidencia", "100.00"},
                        {"Iva", "23.00"},
                        {"Total", "123.00"},
                        {"dt_sys", "2025-03-10 12:00:00"},
                        {"dt_status", "2025-03-10 12:05:00"},
                        {"usr_lanc", "admin"},
                        {"usr_status", "rita"},
                        {"signature", "SIG" + tipo + QString::number(numero)},
                        {"HASHID", 1}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Insert("FAC", row);
    }

    // A line of units: Valor = quant x precunit unless given.
    qint64 Line(qint64 doc, double quant, const QString &precunit, const QVariantMap &values = {})
    {
        QVariantMap row{{"Parent", doc},
                        {"Quant", quant},
                        {"Precunit", precunit},
                        {"Valor", QVariant::fromValue(Currency(quant) * Currency::fromString(precunit))},
                        {"UN", "UN"},
                        {"PRO", 7},
                        {"Descricao", "Parafusos"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Insert("faclines", row);
    }

    SectionNode Export(SaftSection section) { return ExportSection(*build, section); }
    QString Failure(SaftSection section) { return SectionFailure(*build, section); }

    // The child elements of that name keyed by the text of their element `key`.
    static QMap<QString, SectionNodePtr> ByKey(const SectionNode &parent, const QString &name, const QString &key)
    {
        QMap<QString, SectionNodePtr> out;
        for (const SectionNodePtr &node : parent.All(name))
            out[node->At(key)] = node;
        return out;
    }

    std::unique_ptr<FakeSaftBuild> build;
    qint64 client = 0;
};

} // namespace tolmar::test
