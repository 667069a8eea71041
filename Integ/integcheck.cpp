// The checks of the pending documents before any of them is created.
#include "integbase.h"
#include "integrun.h"

#include "companysession.h"
#include "currency.h"
#include "empresa.h"
#include "ktdates.h"
#include "ktmemtable.h"
#include "ktprogress.h"
#include "prompter.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

// The progress line of the check, closed however the check ends.
class CheckProgress
{
public:
    // With no progress object the id stays 0 and none of the three methods makes a call, so
    // CheckDocuments can report its steps without testing for null each time.
    CheckProgress(IProgress *progress, int count)
        : m_progress(progress), m_id(progress ? progress->Start(QStringLiteral("A verificar..."), count, false) : 0)
    {
    }
    ~CheckProgress()
    {
        if (m_progress)
            m_progress->Stop(m_id);
    }
    // A copy would stop the same progress id a second time when it is destroyed.
    CheckProgress(const CheckProgress &) = delete;
    CheckProgress &operator=(const CheckProgress &) = delete;

    void Show(const QString &message, int position) const
    {
        if (m_progress)
            m_progress->Update(m_id, message, position);
    }

private:
    // Borrowed from the caller and possibly null; it must outlive this object, whose destructor
    // still uses it.
    IProgress *m_progress;
    int m_id;
};

// The comparison is exact: "FT" passes, while "ft" or "FT " is an unknown type.
bool AcceptedType(const QString &doctype)
{
    return doctype == QLatin1String("FT") || doctype == QLatin1String("RC") || doctype == QLatin1String("ND")
           || doctype == QLatin1String("NC");
}

// Removes the spaces inside the text as well as those around it, so "123 456 789" becomes
// "123456789". The parameter is a copy, so the caller's string keeps its spaces.
QString WithoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

} // namespace

// Problems end in one of two ways. An exception stops the whole check at that document, while an
// entry in the errors list drops only that document and the loop goes on to the next.
void TIntegBase::CheckDocuments(IProgress *progress)
{
    TKTMemTable &docs = Documents();
    TKTMemTable &lines = Lines();
    PostPendingEdit(docs);
    // Taken before anything is deleted, so the total in "Documento 3 de 10" stays the same while
    // rows disappear.
    const int count = docs.RecordCount();
    if (count == 0)
        throw EInteg(QStringLiteral("Não há documentos para criar"));

    CheckProgress shown(progress, count);
    SqlConnection &db = Session().Company().Database();
    QStringList errorLines;
    int dropped = 0;

    // By key: deleting a document moves the table, and the last one would move it backwards.
    QList<QVariant> ids;
    for (docs.First(); !docs.Eof(); docs.Next())
        ids << docs.FieldByName(QStringLiteral("ID"))->Value();

    for (int i = 1; i <= int(ids.size()); ++i) {
        // Makes the document current, which also switches the lines table to its lines; everything
        // below reads from that position.
        if (!docs.Locate(QStringLiteral("ID"), ids.at(i - 1)))
            continue;
        const QString step = QStringLiteral("Documento %1 de %2").arg(i).arg(count);
        shown.Show(step, i);

        const int cli = docs.FieldByName(QStringLiteral("cli"))->AsInteger();
        if (cli < 1)
            throw EInteg(QStringLiteral("Número de cliente em falta"));
        const QString clientLabel =
            QString::number(cli) + QStringLiteral(" (") + docs.FieldByName(QStringLiteral("cliName"))->AsString()
            + QLatin1Char(')');

        shown.Show(step + QStringLiteral(" (cli)"), i);
        const QList<QVariantList> ent = db.Select(QStringLiteral("SELECT Contrib FROM ENT WHERE Serie = ?"), {cli});
        // With client creation on, an unknown client passes here and its tax number has to come
        // from the pending document.
        if (ent.isEmpty() && !CreateClients())
            throw EInteg(QStringLiteral("O cliente nº ") + QString::number(cli) + QStringLiteral(" não existe"));
        // The tax number may come from either side: the local client record or the pending
        // document. Only when both are blank does the check stop.
        const QString localNif = ent.isEmpty() ? QString() : WithoutBlanks(ent.first().value(0).toString());
        if (localNif.isEmpty() && docs.FieldByName(QStringLiteral("cliNIF"))->AsString().trimmed().isEmpty())
            throw EInteg(QStringLiteral("O cliente ") + clientLabel + QStringLiteral(" não tem NIF definido"));
        shown.Show(step, i);

        const QString doctype = docs.FieldByName(QStringLiteral("doctype"))->AsString();
        const QString resumo = docs.FieldByName(QStringLiteral("resumo"))->AsString();
        QString label = doctype + QLatin1Char(' ')
                        + FormatShortDate(docs.FieldByName(QStringLiteral("dt"))->AsDate())
                        + QStringLiteral(" (cli#") + QString::number(cli) + QLatin1Char(')');
        if (!resumo.isEmpty())
            label += QStringLiteral(" (") + resumo + QLatin1Char(')');

        QStringList errors;
        // An unknown type does not end the checks of this document, so its line errors are
        // reported in the same pass.
        if (!AcceptedType(doctype))
            errors << label + QStringLiteral(": Tipo de documento desconhecido (") + doctype + QLatin1Char(')');

        // The lines follow the current document.
        Currency sum;
        bool anyLine = false;
        Currency firstRate;
        lines.First();
        while (!lines.Eof()) {
            const Currency rate = lines.FieldByName(QStringLiteral("TXIVA"))->AsCurrency();
            // The first line sets the rate the others are compared with, and each differing line
            // adds a message: rates 23, 6, 23 give one, from the second line.
            if (!anyLine)
                firstRate = rate;
            else if (rate != firstRate)
                errors << label + QStringLiteral(": documentos com taxas de iva múltiplas não são suportados");
            anyLine = true;
            sum += lines.FieldByName(QStringLiteral("PRECUNIT"))->AsCurrency()
                   * lines.FieldByName(QStringLiteral("QUANT"))->AsFloat();
            lines.Next();
        }
        if (!anyLine)
            errors << label + QStringLiteral(": não tem linhas de descrição");
        // Tested only when nothing else failed, because a document without lines also sums to zero
        // and would be reported twice. Lines of 2 x 10.00 and 1 x -20.00 sum to zero and are
        // refused.
        if (sum <= Currency() && errors.isEmpty())
            errors << QStringLiteral("Documento ") + label + QStringLiteral(": documento vazio");

        if (errors.isEmpty()) {
            // The integrator's own check sees only documents that passed the general ones. It
            // finds the lines table at its end, so an override that reads the lines must go back
            // to the first.
            const QString refused = CheckDocument();
            if (!refused.isEmpty())
                errors << label + QStringLiteral(": ") + refused;
        }

        if (!errors.isEmpty()) {
            errorLines << errors;
            // Counts documents, not messages: one document with two errors adds 1 here and two
            // entries to errorLines.
            ++dropped;
            docs.Delete();
        }
    }

    if (!errorLines.isEmpty()) {
        Beep();
        ShowIntegErrors(QStringLiteral("Foram detectados erros em documentos (") + QString::number(dropped)
                            + QStringLiteral("). Os documentos com erros foram ignorados. Os erros são os seguintes:"),
                        errorLines);
    }
    docs.First();
}

} // namespace tolmar
