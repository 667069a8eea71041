/*
 * Carries out the editing actions on the document that is current in the data module's tables:
 * totals, posting, load time, VAT rate, lines, payments and links. Header values are read from and
 * written to the shared FACTable row, so the current record and its edit state are common to all
 * methods here. Changes to lines or VAT end in RecalcTotals, which feeds the header and line
 * values to a separate calculation and writes the result back. A method that finds the record
 * already being edited generally works inside that edit. Posting first takes unsaved header values
 * out of the editor and hands them to the posting routine.
 */
#include "faceditsession.h"

#include "empresa.h"
#include "fac.h"
#include "ktlog2.h"
#include "payments.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"
#include "valuecompare.h"

#include <cmath>

namespace tolmar {

namespace {

// Callers dereference the result directly, so the name must be a field that the table really has.
TField *F(const TSqlTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

bool Editing(const TDataSet &ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// Reads columns by position: Serie, Data, Tipo, Numero, SUFIXO, amount, currency. Each query in
// RelatedDocuments must select seven columns in this order.
RelatedDocument RelatedFromRow(const QVariantList &r)
{
    RelatedDocument d;
    d.serie = r.at(0).toInt();
    d.data = DateFromSql(r.at(1));
    d.tipo = r.at(2).toString().trimmed();
    d.numero = r.at(3).toString();
    d.sufixo = r.at(4).toString();
    d.amount = CurrencyFromSql(r.at(5));
    d.moeda = r.at(6).toString();
    return d;
}

// The stored fields of the record being edited whose value is not the one read.
QVariantHash UnsavedChanges(const TDataSet &doc)
{
    QVariantHash changes;
    for (int i = 0; i < doc.FieldCount(); ++i) {
        const TField *field = doc.Fields(i);
        // Fields of other kinds are not stored columns, so they must not be handed on as values to
        // write.
        if (field->FieldKind() != TFieldKind::Data)
            continue;
        const QVariant now = field->Value();
        const QVariant old = field->OldValue();
        // Null is compared apart from the value, so going from null to 0, or back, counts as a
        // change whatever CompareFieldValues makes of the pair.
        const bool nowNull = !now.isValid() || now.isNull();
        const bool oldNull = !old.isValid() || old.isNull();
        if (nowNull != oldNull || CompareFieldValues(now, old, false) != 0)
            changes.insert(field->FieldName(), now);
    }
    return changes;
}

} // namespace

FACEditSession::FACEditSession(TD &td, TFAC &fac) : m_td(td), m_fac(fac) {}

QString FACEditSession::DocType() const
{
    return F(m_td.FACTable(), "Tipo")->AsString().trimmed();
}

int FACEditSession::DocSerie() const
{
    return F(m_td.FACTable(), "Serie")->AsInteger();
}

bool FACEditSession::IsPosted() const
{
    return F(m_td.FACTable(), "Lancado")->AsBoolean();
}

bool FACEditSession::IsPvp() const
{
    return m_fac.IsPvpCalc();
}

bool FACEditSession::HasAtCode() const
{
    // A code made of blanks alone counts as no code.
    return !F(m_td.FACTable(), "ATDocCodeID")->AsString().trimmed().isEmpty();
}

bool FACEditSession::IsEditing() const
{
    return Editing(m_td.FACTable());
}

EditorUiRules FACEditSession::Rules(bool isAdmin) const
{
    return computeUiRules(DocType(), isAdmin, IsPosted(), IsPvp(), HasAtCode());
}

// Sets started to true only if this call opened the edit. Hand the same flag to FinishEdit: an
// edit that was already open is then left open and unposted, for whoever began it to save or
// cancel.
void FACEditSession::StartEdit(bool &started)
{
    started = !IsEditing();
    if (started)
        m_td.FACTable().Edit();
}

void FACEditSession::FinishEdit(bool started)
{
    if (started)
        m_td.FACTable().Post();
}

// Rebuilds the header amounts from the line values. A posted document keeps its stored totals, and
// without a current record there is nothing to calculate.
void FACEditSession::RecalcTotals()
{
    TSqlTable &doc = m_td.FACTable();
    if (!doc.Active() || doc.IsEmpty() || IsPosted())
        return;
    const QString moeda = F(doc, "Moeda")->AsString();

    QList<Currency> values;
    TSqlTable &lines = m_td.FacLinesTable();
    // Picks up rows written past this table, such as by direct SQL. The refresh is limited to
    // browse state so that it does not run over a line being inserted or edited.
    if (lines.State() == TDataSetState::dsBrowse)
        lines.Refresh();
    // The walk ends at Eof and the position is not restored, so callers can't count on the lines
    // cursor staying on its row.
    for (lines.First(); !lines.Eof(); lines.Next())
        values << F(lines, "Valor")->AsCurrency();

    HeaderIn in;
    in.descontoPerc = F(doc, "DescontoPerc")->AsFloat();
    in.desconto = F(doc, "Desconto")->AsCurrency();
    in.encfinPerc = F(doc, "encfinperc")->AsFloat();
    in.encfin = F(doc, "encfin")->AsCurrency();
    in.ivaPerc = F(doc, "IvaPerc")->AsFloat();
    in.tipoIva = F(doc, "TIPOIVA")->AsString().trimmed();
    in.pvp = IsPvp();
    // The calculation itself knows nothing of currencies; the lambda gives it rounding in the
    // document's own currency.
    const HeaderTotals t = recalcTotals(in, values, [this, &moeda](Currency v) { return m_td.RoundToCurrency(moeda, v); });

    bool started = false;
    StartEdit(started);
    try {
        F(doc, "Parcial")->SetAsCurrency(t.parcial);
        F(doc, "Desconto")->SetAsCurrency(t.desconto);
        F(doc, "Incidencia")->SetAsCurrency(t.incidencia);
        F(doc, "encfin")->SetAsCurrency(t.encfin);
        // The rate and the exemption are touched only when the calculation changed them, unlike
        // the amounts, which are rewritten on each run.
        if (t.ivaPerc != in.ivaPerc)
            F(doc, "IvaPerc")->SetAsFloat(t.ivaPerc);
        if (t.clearExemption && !F(doc, "IVAISE")->IsNull())
            F(doc, "IVAISE")->Clear();
        F(doc, "Iva")->SetAsCurrency(t.iva);
        F(doc, "Total")->SetAsCurrency(t.total);
        // Escudos holds the total converted from the document's currency to PTE, so it has to
        // follow every change of Total.
        F(doc, "Escudos")->SetAsCurrency(m_td.ConvertCurrency(moeda, QStringLiteral("PTE"), true, t.total));
        FinishEdit(started);
    } catch (...) {
        // Cancels only an edit opened here. Cancelling the user's own edit would throw away their
        // other unsaved changes.
        if (started)
            doc.Cancel();
        throw;
    }
}

// An empty string from validateHeader means the header is valid; any other text becomes the
// message of the exception.
void FACEditSession::ValidateHeader() const
{
    const TSqlTable &doc = m_td.FACTable();
    const QString failure = validateHeader(F(doc, "Total")->AsCurrency(), F(doc, "DescontoPerc")->AsFloat(),
                                           F(doc, "IvaPerc")->AsFloat(), F(doc, "Iva")->AsCurrency());
    if (!failure.isEmpty())
        throw EFACEditError(failure);
}

// Returns true when an answer was put into hr_carga, and then leaves the record in edit: the
// caller must post it or carry the value on. False means posted already or answered before, with
// nothing changed.
bool FACEditSession::SetLoadDateTime()
{
    TSqlTable &doc = m_td.FACTable();
    if (IsPosted() || !F(doc, "hr_carga")->AsString().isEmpty())
        return false;
    const QDateTime now = m_td.Now();
    // Answering no stores a single blank. The check above tests for an empty string without
    // trimming, so the blank counts as an answer and the question is not put again.
    const QString text = AskYesNo(loadDateTimeQuestion(now)) ? loadDateTimeText(now) : QStringLiteral(" ");
    bool started = false;
    StartEdit(started);
    F(doc, "hr_carga")->SetAsString(text);
    return true;
}

// If an edit was already open, this Post also saves its other pending changes.
void FACEditSession::AskLoadDateTime()
{
    if (SetLoadDateTime())
        m_td.FACTable().Post();
}

void FACEditSession::AfterSave()
{
    try {
        if (DocTypeIsOneOf(DocType(), {"VD", "GR", "GT", "PL"}))
            AskLoadDateTime();
        RecalcTotals();
    } catch (const std::exception &e) {
        // The save itself stands; what follows it is best effort.
        LogMain(QStringLiteral("Documento gravado; falhou o passo seguinte: ") + ExceptionMessage(e));
        if (IsEditing())
            m_td.FACTable().Cancel();
    }
    // Runs after a failure above as well, because the saved document can affect balances either
    // way. It sits outside the try, so its own errors reach the caller.
    m_td.RecalcDocBalances(QString::number(DocSerie()));
}

bool FACEditSession::Post()
{
    const QString type = DocType();
    // The types GR, PL and GT may be posted with a zero total; the rest are refused.
    if (F(m_td.FACTable(), "Total")->AsCurrency().isZero() && !DocTypeIsOneOf(type, {"GR", "PL", "GT"})) {
        ShowMessage(QStringLiteral("Não pode lançar documentos de valor Zero."));
        return false;
    }
    // The load time answered now is written with the posted document, in its one transaction;
    // when posting stops or fails, the answer is stored on its own, as it always was.
    bool answered = false;
    if (DocTypeIsOneOf(type, {"VD", "GR", "GT", "PL", "FT"})) {
        // A failure to set the load time is logged and its edit cancelled, but posting still goes
        // on.
        try {
            answered = SetLoadDateTime();
        } catch (const std::exception &e) {
            LogMain(QStringLiteral("Data/hora de carga não definida: ") + ExceptionMessage(e));
            if (IsEditing())
                m_td.FACTable().Cancel();
        }
    }
    // Must be read before the Cancel below, which takes the field back to its stored value.
    const QString answer = answered ? F(m_td.FACTable(), "hr_carga")->AsString() : QString();
    // What the editor holds unsaved (the answer too) goes with the posting, which reads the
    // document on a cursor of its own.
    QVariantHash unsaved;
    if (IsEditing()) {
        // The changes have to be collected before Cancel, since afterwards the current and old
        // values no longer differ.
        unsaved = UnsavedChanges(m_td.FACTable());
        m_td.FACTable().Cancel();
    }
    bool posted = false;
    try {
        posted = m_fac.PostDocument(DocSerie(), false, unsaved);
    } catch (...) {
        StoreLoadDateTime(answer);
        throw;
    }
    if (!posted)
        StoreLoadDateTime(answer);
    return posted;
}

// Keeps the load time when posting did not go through. An empty answer means there is nothing to
// keep. Standard exceptions are logged rather than passed on, so when Post calls this from its
// catch block, the error that is rethrown is still the posting one.
void FACEditSession::StoreLoadDateTime(const QString &answer)
{
    if (answer.isEmpty())
        return;
    try {
        TSqlTable &doc = m_td.FACTable();
        if (!IsEditing()) {
            if (!F(doc, "hr_carga")->AsString().isEmpty())
                return; // written already
            doc.Edit();
            F(doc, "hr_carga")->SetAsString(answer);
        }
        doc.Post();
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("Data/hora de carga não definida: ") + ExceptionMessage(e));
        if (IsEditing())
            m_td.FACTable().Cancel();
    }
}

// Also covers FT, which AfterSave does not ask about. A failure is only logged, so the caller can
// carry on with the output.
void FACEditSession::AskLoadDateTimeBeforeOutput()
{
    if (!DocTypeIsOneOf(DocType(), {"VD", "GR", "GT", "PL", "FT"}))
        return;
    try {
        AskLoadDateTime();
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("Data/hora de carga não definida: ") + ExceptionMessage(e));
        if (IsEditing())
            m_td.FACTable().Cancel();
    }
}

// Needs an open edit. RecalcTotals then finds the record in edit and leaves the new rate and
// totals there, unposted, until the user saves.
void FACEditSession::ApplyVatType()
{
    if (!IsEditing())
        return;
    TSqlTable &doc = m_td.FACTable();
    const double rate = m_td.VatRateAt(F(doc, "TIPOIVA")->AsString().trimmed(), F(doc, "Data")->AsDate());
    // Rounds to four decimals: 22.99996 becomes 229999.6, rounds to 230000 and is stored as 23.
    F(doc, "IvaPerc")->SetAsFloat(std::round(rate * 10000.0) / 10000.0);
    RecalcTotals();
}

void FACEditSession::NewLine(const QString &caption)
{
    const QString type = DocType();
    if (DocTypeIsOneOf(type, {"NC", "ND"}))
        throw EFACEditError(QStringLiteral("Só pode inserir novas linhas quando relacionadas com faturas."));
    // An RC gets its line from an unpaid invoice. InsertInvoiceLine recalculates the totals
    // itself, hence the early return.
    if (type == QLatin1String("RC")) {
        InsertInvoiceLine(caption);
        return;
    }
    m_fac.NewLineDetails();
    RecalcTotals();
}

void FACEditSession::EditLine(const QString &lineKey)
{
    m_fac.EditLineDetails(lineKey);
    RecalcTotals();
}

bool FACEditSession::DeleteLine(const QString &lineKey)
{
    TSqlTable &lines = m_td.FacLinesTable();
    // The key is the line's Serie. Matching Parent too means that a key from another document
    // finds nothing, and Locate also sets the row that Delete will remove, so it has to succeed
    // first.
    if (!lines.Locate(QStringList{QStringLiteral("Parent"), QStringLiteral("Serie")},
                      QVariantList{DocSerie(), lineKey.toLongLong()}))
        return false;
    if (!AskYesNo(QStringLiteral("Confirma apagar linha de descrição?")))
        return false;
    lines.Delete();
    RecalcTotals();
    return true;
}

// Returns true only if a line was added; cancelling the choice, a duplicate or a vanished invoice
// gives false and leaves the lines as they were.
bool FACEditSession::InsertInvoiceLine(const QString &caption)
{
    const int picked = m_td.PickUnpaidInvoice(F(m_td.FACTable(), "Entidade")->AsInteger());
    if (picked == -1)
        return false;
    SqlConnection &db = m_td.Company().Database();
    const int serie = DocSerie();
    // An invoice may be linked once per document; a second line would settle the same balance
    // twice.
    if (db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM faclines WHERE Parent = ? AND DocLink = ?"), {serie, picked})
            .toInt() > 0) {
        ShowMessage(QStringLiteral("Erro: Esse documento já está ligado a ") + caption);
        return false;
    }
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT Tipo, Numero, SUFIXO, Data, Saldo, IvaPerc FROM FAC WHERE Serie = ?"), {picked});
    if (rows.isEmpty())
        return false;
    const QVariantList &r = rows.first();
    PickedDocument doc;
    doc.tipo = r.at(0).toString().trimmed();
    doc.numero = r.at(1).toString();
    doc.sufixo = r.at(2).toString();
    doc.data = DateFromSql(r.at(3));
    doc.saldo = CurrencyFromSql(r.at(4));
    doc.ivaPerc = r.at(5).toDouble();
    // With Quant fixed at 1, the unit price must equal the line value: a value of 120.50 is
    // written to both Valor and Precunit, and 1 x 120.50 gives it back.
    const SettledLine line = settleLineFor(doc, DocType());

    // Written as it is: the settled balance is the line's value, no valuation runs on it.
    db.Run(QStringLiteral("INSERT INTO faclines (Parent, DocLink, Descricao, Valor, UN, Precunit, Quant) "
                          "VALUES (?, ?, ?, ?, 'UN', ?, 1)"),
           {serie, picked, line.descricao, QVariant::fromValue(line.valor), QVariant::fromValue(line.valor)});
    // The row was inserted by SQL, past the table, so the table must reread before it can show or
    // total it.
    m_td.FacLinesTable().Refresh();
    RecalcTotals();
    return true;
}

// On normal return the document is not posted and has no open edit, as pending header changes have
// been saved.
void FACEditSession::PrepareCopyLines()
{
    if (IsPosted())
        throw EFACEditError(QStringLiteral("Não pode utilizar esta opção depois de lançar o documento"));
    if (IsEditing())
        m_td.FACTable().Post();
}

// Returns -1 when nothing was attempted (unusable texts, no rows, or the user declined) and
// otherwise the number of lines changed, which may be 0. The replacement can't be empty, so this
// can't be used to delete text.
int FACEditSession::ReplaceInLines(const QString &find, const QString &replace)
{
    const QString from = find.trimmed();
    const QString to = replace.trimmed();
    // Builds the grid whose row keys drive the loop below, so it must come before GridRowCount is
    // read.
    m_fac.BuildPrintGrid();
    if (from.isEmpty() || to.isEmpty() || from == to || m_fac.GridRowCount() == 0) {
        Beep();
        return -1;
    }
    if (!AskYesNo(replaceQuestion(from, to)))
        return -1;
    TSqlTable &lines = m_td.FacLinesTable();
    int count = 0;
    for (int row = 0; row < m_fac.GridRowCount(); ++row) {
        // Grid rows whose key matches no line of this document are passed over.
        if (!lines.Locate(QStringList{QStringLiteral("Parent"), QStringLiteral("Serie")},
                          QVariantList{DocSerie(), m_fac.GridRowKey(row).toLongLong()}))
            continue;
        const QString before = F(lines, "Descricao")->AsString();
        QString after = before;
        after.replace(from, to, Qt::CaseSensitive);
        // Counts lines, not occurrences, and leaves unaffected lines unwritten. Replacing "cabo"
        // with "fio" turns "Cabo e cabo" into "Cabo e fio", as case matters, and adds one to the
        // count.
        if (after == before)
            continue;
        lines.Edit();
        F(lines, "Descricao")->SetAsString(after);
        lines.Post();
        ++count;
    }
    ShowMessage(replaceDoneMessage(count));
    return count;
}

// The dialog receives a proposed entry and changes it in place; false means the user gave up.
// Append comes after that, so giving up leaves no half-made row behind.
bool FACEditSession::AddPayment(const PaymentDialog &dialog)
{
    if (IsPosted())
        return false;
    PaymentEntry entry;
    entry.date = m_td.Now().date();
    // The proposal takes into account the payments already entered for this document, not just its
    // total.
    entry.amount = proposedPayment(F(m_td.FACTable(), "Total")->AsCurrency(), PaymentsTotal(m_td, DocSerie()));
    if (!dialog(entry))
        return false;
    TSqlTable &pay = m_td.FACPAY();
    pay.Append();
    F(pay, "PARENT")->SetAsInteger(DocSerie());
    F(pay, "METODO")->SetAsString(entry.method);
    F(pay, "DT")->SetAsDate(entry.date);
    F(pay, "VALOR")->SetAsCurrency(entry.amount);
    pay.Post();
    return true;
}

// Works on the current row of the payments table, so the caller must have placed the cursor on the
// payment meant.
bool FACEditSession::EditPayment(const PaymentDialog &dialog)
{
    TSqlTable &pay = m_td.FACPAY();
    if (IsPosted() || pay.IsEmpty())
        return false;
    PaymentEntry entry{F(pay, "METODO")->AsString(), F(pay, "DT")->AsDate(), F(pay, "VALOR")->AsCurrency()};
    if (!dialog(entry))
        return false;
    pay.Edit();
    F(pay, "METODO")->SetAsString(entry.method);
    F(pay, "DT")->SetAsDate(entry.date);
    F(pay, "VALOR")->SetAsCurrency(entry.amount);
    pay.Post();
    return true;
}

bool FACEditSession::DeletePayment()
{
    TSqlTable &pay = m_td.FACPAY();
    if (IsPosted() || pay.IsEmpty())
        return false;
    pay.Delete();
    return true;
}

// Gathers links from both directions: the document this header points to, those whose header
// points here, those with lines pointing here and, for RC and NC, those its own lines point to.
// Duplicates are not removed, so a document reached by two lines is listed twice. For links
// through lines the amount is the line's value, not the document's total.
QList<RelatedDocument> FACEditSession::RelatedDocuments(QString *deliveryNotes) const
{
    SqlConnection &db = m_td.Company().Database();
    const TSqlTable &doc = m_td.FACTable();
    const int serie = DocSerie();
    const int link = F(doc, "DocLink")->AsInteger();
    const QString columns = QStringLiteral("f.Serie, f.Data, f.Tipo, f.Numero, f.SUFIXO, ");
    QList<RelatedDocument> out;
    QStringList notes;

    if (link > 0)
        for (const QVariantList &r :
             db.Select(QStringLiteral("SELECT ") + columns + QStringLiteral("f.Total, f.Moeda FROM FAC f WHERE f.Serie = ?"), {link}))
            out << RelatedFromRow(r);
    for (const QVariantList &r : db.Select(QStringLiteral("SELECT ") + columns
                                               + QStringLiteral("f.Total, f.Moeda FROM FAC f WHERE f.DocLink = ? ORDER BY f.Serie"),
                                           {serie})) {
        const RelatedDocument d = RelatedFromRow(r);
        // GR documents are listed like the others and also named in the notes text: numbers 12 and
        // 15 with suffix A give "12 A, 15 A".
        if (d.tipo == QLatin1String("GR"))
            notes << d.numero + QLatin1Char(' ') + d.sufixo;
        out << d;
    }
    // Lines of the document itself are excluded, so it is not listed as related to itself.
    for (const QVariantList &r :
         db.Select(QStringLiteral("SELECT ") + columns
                       + QStringLiteral("l.Valor, f.Moeda FROM faclines l JOIN FAC f ON f.Serie = l.Parent "
                                        "WHERE l.DocLink = ? AND l.Parent <> ? ORDER BY l.Parent, l.Serie"),
                   {serie, serie}))
        out << RelatedFromRow(r);
    if (DocTypeIsOneOf(DocType(), {"RC", "NC"}))
        for (const QVariantList &r :
             db.Select(QStringLiteral("SELECT ") + columns
                           + QStringLiteral("l.Valor, f.Moeda FROM faclines l JOIN FAC f ON f.Serie = l.DocLink "
                                            "WHERE l.Parent = ? AND l.DocLink > 0 ORDER BY l.Serie"),
                       {serie}))
            out << RelatedFromRow(r);
    // The caller may pass null when the notes text is not wanted.
    if (deliveryNotes)
        *deliveryNotes = notes.join(QStringLiteral(", "));
    return out;
}

bool FACEditSession::DeleteLink()
{
    if (!AskYesNo(QStringLiteral("Tem a certeza que quer apagar esta ligação?")))
        return false;
    bool started = false;
    // The flag goes unused because Post follows in either case: removing the link also saves
    // whatever else was pending in an open edit.
    StartEdit(started);
    F(m_td.FACTable(), "DocLink")->Clear();
    m_td.FACTable().Post();
    return true;
}

// Not a silent test: when changes are pending it tells the user to save first, so call it just
// when a related document is about to be opened.
bool FACEditSession::CanOpenRelated() const
{
    if (!IsEditing())
        return true;
    ShowMessage(QStringLiteral("Tem de gravar as alterações antes de ver qualquer documento relacionado."));
    return false;
}

} // namespace tolmar
