// Posting and cancelling documents: the refusals and questions before anything is written, the
// number found before the transaction, and everything else inside one transaction.

#include "fac.h"

#include "dataset.h"
#include "dcco.h"
#include "dstk.h"
#include "econtrol.h"
#include "facvalid.h"
#include "globals.h"
#include "keepcurrent.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "postguards.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QSet>

namespace tolmar {

namespace {

QString Str(const TDataSet &ds, const char *name)
{
    return ds.FieldByName(QString::fromLatin1(name))->AsString();
}

// Year first and zero-padded, so comparing two results as text orders them as dates: "2024/03/05"
// sorts before "2024/11/01". An invalid date gives an empty text, which sorts before all others.
QString Slashed(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// Empty when no control database is set.
QString LoggedInUser()
{
    return Globals().ControlDB ? Globals().ControlDB->CurrentUser() : QString();
}

bool IsOneOf(const QString &type, std::initializer_list<const char *> types)
{
    for (const char *t : types)
        if (type == QLatin1String(t))
            return true;
    return false;
}

// Types that change the client's account; the others are posted and cancelled without touching it.
bool HasAccountMovement(const QString &type)
{
    return IsOneOf(type, {"FT", "ND", "NC", "RC"});
}

// Within the types with an account movement, these two debit the client and the remaining two, NC
// and RC, credit him.
bool IsDebitSide(const QString &type)
{
    return IsOneOf(type, {"FT", "ND"});
}

// The balances of the documents a receipt or credit note names, once it stands posted or no
// longer stands: only a posted, not cancelled one settles them.
void RecalcSettledDocuments(TD &td, qint64 serie)
{
    QStringList keys;
    for (const QVariantList &row :
         td.Company().Database().Select(
             QStringLiteral("SELECT DocLink FROM faclines WHERE Parent = ? AND DocLink > 0 ORDER BY Serie"), {serie}))
        keys << row.value(0).toString();
    // The keys go over as one list such as "12,15"; a document that names no others triggers no
    // recalculation.
    if (!keys.isEmpty())
        td.RecalcDocBalances(keys.join(QLatin1Char(',')));
}

} // namespace

// Keeps plain pointers, so both ledgers have to stay alive while documents are posted or
// cancelled.
void TFAC::SetLedgers(TDCCO *accounts, TDSTK *stock)
{
    m_accounts = accounts;
    m_stock = stock;
}

TDCCO &TFAC::Accounts() const
{
    // Checked only on use, so a document without an account movement can be posted with no ledger
    // set. When it is thrown during posting or cancelling, the transaction is rolled back.
    if (!m_accounts)
        throw Exception(QStringLiteral("TFAC: sem conta corrente ligada"));
    return *m_accounts;
}

TDSTK &TFAC::Stock() const
{
    if (!m_stock)
        throw Exception(QStringLiteral("TFAC: sem stocks ligados"));
    return *m_stock;
}

// Looks only at the current record of the document table: its type and whether it is already
// posted. Passing here does not mean that PostDocument will accept the document.
bool TFAC::CanPost() const
{
    const TSqlTable &doc = m_td.FACTable();
    if (!doc.Active() || doc.IsEmpty())
        return false;
    return IsOneOf(Str(doc, "Tipo"), {"FT", "RC", "GT", "PL", "FP", "VD", "GR", "NC", "ND"})
        && !doc.FieldByName(QStringLiteral("Lancado"))->AsBoolean();
}

// Makes sure that the documents a receipt or credit note refers to agree on VAT rate, cash VAT
// regime and exemption, and returns the regime they share. Without any linked line the sets stay
// empty and the result is false.
bool TFAC::CheckReferencedDocumentsVat(qint64 serie)
{
    SqlConnection &db = m_td.Company().Database();
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT F.IvaPerc, F.RIC, F.TIPOIVA, F.IVAISE FROM faclines L JOIN FAC F ON F.SERIE = L.DocLink "
                       "WHERE L.Parent = ? AND IFNULL(L.DocLink, 0) <> 0 ORDER BY L.Serie"),
        {serie});
    QSet<QString> rates;
    QSet<bool> regimes;
    QSet<QString> exemptions;
    bool cashVat = false;
    for (const QVariantList &row : rows) {
        // Compared as text with four decimals, so 23 and 23.00001 both become "23.0000" and count
        // as one rate.
        rates.insert(QString::number(row.value(0).toDouble(), 'f', 4));
        cashVat = BoolFromSql(row.value(1));
        regimes.insert(cashVat);
        // VAT type and exemption reason form one key, such as "ISE|5", so a difference in either
        // one counts.
        exemptions.insert(row.value(2).toString() + QLatin1Char('|') + QString::number(row.value(3).toInt()));
    }
    if (rates.size() > 1)
        throw EFACPostError(QStringLiteral("Não pode referenciar faturas com taxas de IVA diferentes"));
    if (regimes.size() > 1)
        throw EFACPostError(QStringLiteral("Não utilizar faturas emitidas com regime de IVA de caixa e sem regime de "
                                           "IVA de caixa no mesmo documento"));
    if (exemptions.size() > 1)
        throw EFACPostError(
            QStringLiteral("Não pode referenciar faturas com taxas de IVA ou isenções de IVA diferentes"));
    // The regimes were found equal above, so the value of the last row holds for all of them.
    return cashVat;
}

// Runs the checks and questions, finds the number and then writes everything through
// PostInTransaction. It returns false when the user declines or a refusal has already been shown
// as a message; other refusals are thrown, so callers have to handle both.
bool TFAC::PostDocument(qint64 document, bool unattended, const QVariantHash &unsaved)
{
    const auto currencies = m_td.CacheCurrencies();
    LogObject(this, QStringLiteral("lançar..."));
    HeldDocument held(*this, document);
    TSqlTable &doc = *held;
    // Values the caller has not stored yet are put in the record being edited, so the checks that
    // read doc see them. They are stored by a later Post.
    if (!unsaved.isEmpty()) {
        doc.Edit();
        for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it)
            doc.FieldByName(it.key())->SetValue(it.value());
    }
    const QString tipo = Str(doc, "Tipo");
    const QString tipo2 = Str(doc, "Tipo2");
    LogObject(this, QStringLiteral("  tipo=") + tipo + QStringLiteral(" (") + m_td.DocTypeName(tipo)
                        + QStringLiteral("), tipo2=") + tipo2);
    // Refused here before the user is asked anything; PostInTransaction repeats the check once it
    // counts.
    RefusePostingTwice(m_td.Company().Database(), doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt());

    if (!Validate(doc, kValidatePost))
        return false;

    bool cashVat = false;
    // Cash VAT needs the regime to be in force this year, an eligible type and the "nac" variant.
    // An RC or NC then takes the regime of the documents it refers to, while any other eligible
    // type gets true.
    if (m_td.CashVatThisYear() && TD::DocTypeCashVatEligible(tipo) && tipo2 == QLatin1String("nac"))
        cashVat = IsOneOf(tipo, {"RC", "NC"}) ? CheckReferencedDocumentsVat(document) : true;

    const Currency total = doc.FieldByName(QStringLiteral("Total"))->AsCurrency();
    // Transport documents skip the check of the total. A missing plate can be confirmed by the
    // user, but the loading and unloading addresses and postal codes are required.
    if (TD::IsTransportDoc(tipo)) {
        if (Str(doc, "Matricula").trimmed().isEmpty()) {
            Beep();
            if (!AskYesNo(QStringLiteral("O campo \"Matrícula\" no separador \"Transporte\" não está preenchido.\r\r"
                                         "Confirma lançar?")))
                return false;
        }
        const QString loading = QStringLiteral("Preencha a morada de carga no separador \"Transporte\".");
        const QString unloading = QStringLiteral("Preencha a morada de descarga no separador \"Transporte\".");
        if (Str(doc, "shipFromMorada").trimmed().isEmpty())
            throw EFACPostError(loading);
        if (Str(doc, "shipToMorada").trimmed().isEmpty())
            throw EFACPostError(unloading);
        if (Str(doc, "shipFromZipcode").trimmed().isEmpty())
            throw EFACPostError(loading);
        if (Str(doc, "shipToZipcode").trimmed().isEmpty())
            throw EFACPostError(unloading);
    } else if (tipo != QLatin1String("FP") && !(total > Currency())) {
        // Zero and negative totals end here, except for FP and transport documents.
        throw EFACPostError(QStringLiteral("Total de fatura inválido (") + FormatNumber(2, true, total)
                            + QStringLiteral(")"));
    }

    const QDate data = doc.FieldByName(QStringLiteral("Data"))->AsDate();
    if (TD::DocTypeHasVat(tipo)) {
        const QString tipoIva = Str(doc, "TIPOIVA");
        const double ivaPerc = doc.FieldByName(QStringLiteral("IvaPerc"))->AsFloat();
        const bool exempt = tipoIva == QLatin1String("ISE");
        // A zero rate is allowed only as an exemption, and an exemption in turn needs a reason
        // other than 0.
        if (!exempt && ivaPerc == 0)
            throw EFACPostError(QStringLiteral(
                "A taxa de IVA não pode ser Zero - seleccione o IVA como \"Isento\" e especifique o motivo da isenção. "
                "Pode adicionar mais motivos de isenção de IVA no menu principal \"Tabelas\", opção \"Isenções (IVA)\""));
        if (exempt && doc.FieldByName(QStringLiteral("IVAISE"))->AsInteger() == 0)
            throw EFACPostError(QStringLiteral("O campo \"Motivo da isenção\" (IVA) é obrigatório"));
        if (ivaPerc < 0)
            throw EFACPostError(QStringLiteral("Taxa de IVA inválida"));
        // The rate in force on the document's date, not today's: a document dated before a rate
        // change is compared with the old rate. A different rate is not refused, only put to the
        // user.
        const double inForce = m_td.VatRateAt(tipoIva, data);
        if (ivaPerc != inForce) {
            Beep();
            if (!AskYesNo(QStringLiteral("ATENÇÃO: A taxa de IVA introduzida (") + FormatPercent(Currency(ivaPerc), true)
                          + QStringLiteral(") ") + QStringLiteral("é diferente da taxa de IVA em vigor (")
                          + FormatPercent(Currency(inForce), true) + QStringLiteral(").") + QStringLiteral("\r\rContinua?")))
                return false;
        }
    }

    if (tipo == QLatin1String("NC") && Str(doc, "ReasonCredit").trimmed().isEmpty()) {
        Beep();
        ShowMessage(QStringLiteral("Tem de preencher o campo \"Motivo do crédito\" nas notas de crédito"));
        return false;
    }

    const QDate today = m_td.Now().date();
    // Only this year and the last one pass: in 2025, documents of 2024 and 2025 are accepted,
    // those of 2023 are not. An invalid date has year 0 and is refused here too.
    if (data.year() != today.year() && data.year() != today.year() - 1) {
        ShowMessage(QStringLiteral("Ano de documento inválido"));
        return false;
    }
    // An earlier date needs confirmation, which an unattended run skips; the refusal of future
    // dates below applies to both.
    if (!unattended && Slashed(data) < Slashed(today)) {
        if (!AskYesNo(QStringLiteral("ATENÇÃO: a data do documento (") + Slashed(data)
                      + QStringLiteral(") é anterior ao dia de hoje.\r\r\rConfirma lançar?")))
            return false;
    }
    if (Slashed(data) > Slashed(today)) {
        Beep();
        ShowMessage(QStringLiteral("Não pode lançar documentos no futuro."));
        return false;
    }
    if (TD::IsTransportDoc(tipo))
        m_td.parseHoraCarga(Str(doc, "hr_carga"), true, QStringLiteral("Hora de Carga"));

    // The number is only read here; it is written inside the transaction.
    int number = doc.FieldByName(QStringLiteral("Numero"))->AsInteger();
    // A document that already has a number keeps it, and its suffix is left alone as well.
    if (number == 0) {
        QString suffix;
        number = m_td.NextDocNumber(tipo, tipo2, suffix, data, cashVat,
                                    doc.FieldByName(QStringLiteral("template"))->AsInteger());
        // A negative number is NextDocNumber's sign of failure.
        if (number < 0)
            throw EFACPostError(QStringLiteral("Ocorreu um erro ao obter o novo número de documento"));
        const QString old = Str(doc, "SUFIXO");
        if (suffix != old) {
            LogObject(this, QStringLiteral("Sufixo alterado de [") + old + QStringLiteral("] para [") + suffix
                                + QStringLiteral("]"));
            // The series and date checks inside the transaction read the suffix from the record,
            // so the new one has to be in place before they run.
            doc.Edit();
            doc.FieldByName(QStringLiteral("SUFIXO"))->SetAsString(suffix);
            doc.Post();
        }
    }

    // Posting moves the shared entity table to the client: other windows find it where it was.
    KeepCurrentRecord keepEntity(m_td.EntTable(), QStringLiteral("Serie"));
    // Declared outside the try block because the clean-up after it depends on the answer.
    bool confirmed = false;
    try {
        LogObject(this, QStringLiteral("  d.DB.StartTransaction..."));
        SqlTransaction transaction(m_td.Company().Database());
        LogObject(this, QStringLiteral("  d.DB.StartTransaction OK"));
        confirmed = PostInTransaction(doc, number, cashVat);
        // The document is let go while the transaction is still open, confirmed or not. When it
        // was declined, Commit is skipped and the transaction ends with the block, undoing what
        // was written.
        held.Release();
        if (confirmed)
            transaction.Commit();
    } catch (...) {
        // Nothing of the transaction stays; the shared tables read it again from its notices.
        CancelSharedEdits();
        throw;
    }
    // Declining takes the same clean-up as a failure. In both cases the transaction object is
    // already gone at this point, so the rollback comes before the edit is cancelled.
    if (!confirmed)
        CancelSharedEdits();
    return confirmed;
}

// Needs the caller's open transaction. It stores the client snapshot and the number, adds the
// account and stock movements, and sets the posted flag and signature last. False means that the
// user declined in ConfirmPost; every other refusal is thrown, and in both cases the caller has to
// leave the transaction uncommitted.
bool TFAC::PostInTransaction(TSqlTable &doc, int number, bool cashVat)
{
    SqlConnection &db = m_td.Company().Database();
    const qint64 serie = doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt();
    const QString tipo = Str(doc, "Tipo");
    const QString tipo2 = Str(doc, "Tipo2");
    const QString sufixo = Str(doc, "SUFIXO");
    const QDate data = doc.FieldByName(QStringLiteral("Data"))->AsDate();
    // Checked again under the write lock: another program may have posted it meanwhile.
    RefusePostingTwice(db, serie);

    // The series' dates never go back.
    const QList<QVariantList> previous =
        db.Select(QStringLiteral("SELECT TIPO, TIPO2, NUMERO, SUFIXO, signature, DATA FROM FAC WHERE TIPO = ? AND "
                                 "TIPO2 = ? AND IFNULL(SUFIXO, '') = IFNULL(?, '') AND Lancado <> 0 "
                                 "ORDER BY NUMERO DESC LIMIT 1"),
                  {tipo, tipo2, sufixo});
    // The first posted document of a type, variant and suffix has nothing to be compared with.
    if (!previous.isEmpty()) {
        const QDate previousDate = DateFromSql(previous.first().value(5));
        // Equal dates pass: after a document of 2024/03/05 another of that day is accepted, one of
        // 2024/03/04 is refused. The comparison is with the highest number posted.
        if (previousDate.isValid() && Slashed(previousDate) > Slashed(data))
            throw EFACPostError(QStringLiteral("A data do documento actual (") + Slashed(data)
                                + QStringLiteral(") tem de ser igual ou mais recente do que a definida no documento "
                                                 "anterior (")
                                + Slashed(previousDate) + QStringLiteral(")"));
    }

    doc.Edit();
    // The year comes from the document's date, so one dated last December and posted in January
    // belongs to last year.
    doc.FieldByName(QStringLiteral("ANO"))->SetAsString(QString::number(data.year()));
    const int facSerie =
        m_td.getDocSerie(tipo, sufixo, doc.FieldByName(QStringLiteral("template"))->AsInteger(), cashVat, data.year());
    doc.FieldByName(QStringLiteral("FACSERIE"))->SetAsInteger(facSerie);
    // A number is signed into its series once. A draft that still has no number of its own was
    // numbered per origin when that setting is on: equal suffixes then share one series.
    const bool numberedPerOrigin = doc.FieldByName(QStringLiteral("Numero"))->AsInteger() == 0
        && m_td.CompanyConfig().ReadString(QStringLiteral("fac\\sufix\\numeracoes")) == QLatin1String("T");
    // Has to come before setNumber: numberedPerOrigin is true only while the record's own number
    // is still 0, and the series has to be known to tell which numbers are taken.
    RefuseTakenNumber(db, serie, tipo, facSerie, number, numberedPerOrigin);

    // The client as he is today stays with the document.
    const int entity = doc.FieldByName(QStringLiteral("Entidade"))->AsInteger();
    TSqlTable &ent = m_td.EntTable();
    // This moves the shared table; the keeper created in PostDocument puts it back afterwards.
    if (!ent.Locate(QStringLiteral("Serie"), entity))
        throw EFACPostFault(QStringLiteral("Entidade ") + QString::number(entity) + QStringLiteral(" não encontrada!"));
    const QString roles = Str(ent, "ROLES");
    // The role is appended, so the roles the entity already has remain. An entity without roles
    // ends up with "[CL]".
    if (!roles.contains(QLatin1String("[CL]"))) {
        ent.Edit();
        ent.FieldByName(QStringLiteral("ROLES"))->SetAsString(roles + QStringLiteral("[CL]"));
        ent.Post();
    }
    // The address is one text with its lines parted by carriage returns. The country's name
    // follows in capitals unless the code is the one tested below.
    QString morada = Str(ent, "Morada") + QLatin1Char('\r') + Str(ent, "Zipcode");
    const QString country = Str(ent, "CodPais");
    if (country != QLatin1String("054400"))
        morada += QLatin1Char('\r') + m_td.LookupField(QStringLiteral("PAI") + country, QStringLiteral("nome")).toUpper();
    const QString clinif = Str(ent, "Contrib").trimmed();
    doc.FieldByName(QStringLiteral("CLINOME"))->SetAsString(Str(ent, "Nome"));
    doc.FieldByName(QStringLiteral("CLIMORADA"))->SetAsString(morada);
    doc.FieldByName(QStringLiteral("CLINIF"))->SetAsString(clinif);
    // Number and cash VAT flag are always set together; the caller of this lambda chooses which
    // write carries them.
    const auto setNumber = [&] {
        doc.FieldByName(QStringLiteral("Numero"))->SetAsInteger(number);
        doc.FieldByName(QStringLiteral("RIC"))->SetAsBoolean(cashVat);
    };
    // A summary someone reads shows the snapshot as stored, before the number; when nobody sees
    // one, the number goes with the snapshot in one write.
    const bool asked = !m_td.Unattended();
    // ShowsSummary is asked only in an attended run, so an unattended one takes the single write.
    const bool summaryShown = asked && PostingDialogs().ShowsSummary();
    if (!summaryShown)
        setNumber();
    LogObject(this, QStringLiteral("  Factable.post..."));
    doc.Post();

    // Only "exp" documents may lack the client's tax number. The snapshot is already stored at
    // this point, but the exception rolls it back.
    if (tipo2 != QLatin1String("exp") && clinif.isEmpty())
        throw EFACPostError(QStringLiteral("O cliente não tem número de contribuinte especificado."));

    // Asked while the transaction is open; declining rolls everything back, the number too.
    if (asked && !PostingDialogs().ConfirmPost(m_td, doc, number, cashVat))
        return false;
    if (summaryShown) {
        // The record left edit mode with the Post above, so the number needs an edit and a write
        // of its own.
        doc.Edit();
        setNumber();
        doc.Post();
    }

    const QString typeName = m_td.DocTypeName(tipo);
    if (HasAccountMovement(tipo)) {
        // A debit document has its own balance recalculated here; an RC or NC instead changes the
        // balances of the documents it names, which happens after the final write.
        const bool debit = IsDebitSide(tipo);
        if (debit)
            m_td.RecalcDocBalances(QString::number(serie));
        AddAccountMovement(doc, typeName + QStringLiteral(" Nº") + QString::number(number) + QLatin1Char(' ') + sufixo,
                           debit);
    }
    AddStockMovements(doc, typeName + QLatin1Char(' ') + QString::number(number), -1);

    // The balance was written apart from the cursor: it reads its one document again.
    doc.Refresh();
    if (doc.IsEmpty())
        throw Exception(QStringLiteral("Documento ") + QString::number(serie) + QStringLiteral(" não encontrado"));
    const QDateTime now = m_td.Now();
    // Drops the milliseconds, so 10:15:30.250 becomes 10:15:30. The same value goes into both time
    // fields.
    const QDateTime dtSys(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString user = LoggedInUser();
    doc.Edit();
    doc.FieldByName(QStringLiteral("dt_sys"))->SetAsDateTime(dtSys);
    doc.FieldByName(QStringLiteral("Lancado"))->SetAsBoolean(true);
    doc.FieldByName(QStringLiteral("dt_status"))->SetAsDateTime(dtSys);
    doc.FieldByName(QStringLiteral("usr_status"))->SetAsString(user);
    doc.FieldByName(QStringLiteral("usr_lanc"))->SetAsString(user);
    // Signed within the same edit, once the number, the suffix and the system time are in the
    // record, so that the signature and the posted flag are stored in one write.
    SignPostedDocument(doc);
    LogObject(this, QStringLiteral("  Factable.post (usr_lanc, etc.)"));
    doc.Post();
    // Has to follow the Post above, because a receipt or credit note settles other documents only
    // once it stands posted.
    if (HasAccountMovement(tipo) && !IsDebitSide(tipo))
        RecalcSettledDocuments(m_td, serie);
    // Given its key, the audit row does not make the document be read back before the commit.
    m_td.AuditDocument(QStringLiteral("Documento lançado"), static_cast<int>(serie));
    return true;
}

// Cancelling removes nothing: the document is marked and opposite account and stock movements are
// added to the earlier ones. False comes only from Validate; a missing or overlong reason and a
// refused cancellation are thrown.
bool TFAC::CancelDocument(qint64 serie, const QString &reason)
{
    RefuseCancelling(m_td.Company().Database(), serie);
    HeldDocument held(*this, serie);
    TSqlTable &doc = *held;
    if (!Validate(doc, kValidateCancel))
        return false;
    // Trimmed before it is measured and stored, so spaces at the ends do not count: 50 characters
    // pass, 51 are refused.
    const QString r = reason.trimmed();
    if (r.isEmpty())
        throw EFACPostError(QStringLiteral("Preencha o motivo da anulação do documento"));
    if (r.size() > 50)
        throw EFACPostError(QStringLiteral("O motivo não pode ter mais do que 50 caracteres"));

    try {
        SqlTransaction transaction(m_td.Company().Database());
        RefuseCancelling(m_td.Company().Database(), serie);  // again under the write lock
        const QString tipo = Str(doc, "Tipo");
        const QString number = Str(doc, "Numero");
        const QString typeName = m_td.DocTypeName(tipo);
        const QString user = LoggedInUser();
        doc.Edit();
        doc.FieldByName(QStringLiteral("ANULADA"))->SetAsBoolean(true);
        doc.FieldByName(QStringLiteral("dt_status"))->SetAsDateTime(m_td.Now());
        doc.FieldByName(QStringLiteral("usr_status"))->SetAsString(user);
        doc.FieldByName(QStringLiteral("ReasonAnul"))->SetAsString(r);
        // Stored before any balance is recalculated, because a cancelled receipt or credit note no
        // longer settles the documents it names.
        doc.Post();

        if (HasAccountMovement(tipo)) {
            const bool debitSide = IsDebitSide(tipo);
            if (debitSide)
                m_td.RecalcDocBalances(QString::number(serie));
            // The reversal: an invoice's debit becomes a credit, a receipt's credit a debit.
            AddAccountMovement(doc, QStringLiteral("Anulado:") + typeName + QStringLiteral(" Nº") + number
                                   + QLatin1Char(' ') + Str(doc, "SUFIXO"),
                               !debitSide);
            // What it settled is owed again, in the same transaction.
            if (!debitSide)
                RecalcSettledDocuments(m_td, serie);
        }
        // Quantities come back with the sign opposite to the one used when posting.
        AddStockMovements(doc, QStringLiteral("Anulado, ") + typeName + QLatin1Char(' ') + number, +1);
        m_td.AuditDocument(QStringLiteral("Documento anulado"), static_cast<int>(serie));
        // Let go before the commit, in the same order as when posting.
        held.Release();
        transaction.Commit();
    } catch (...) {
        CancelSharedEdits();
        throw;
    }
    return true;
}

// Writes one movement to the client's account in the document's currency. The total goes to one
// side and zero to the other: 100 posted as a debit gives 100 and 0, and its cancellation 0 and
// 100.
void TFAC::AddAccountMovement(const TDataSet &doc, const QString &description, bool debit)
{
    const QDate data = doc.FieldByName(QStringLiteral("Data"))->AsDate();
    const Currency total = doc.FieldByName(QStringLiteral("Total"))->AsCurrency();
    TDCCO &accounts = Accounts();
    // Chooses the account that the next call writes to, so it has to come first.
    accounts.Select(QStringLiteral("ENT") + Str(doc, "Entidade"), QStringLiteral("CL"), Str(doc, "Moeda"));
    // The due date is the document's date plus its days: 2024/03/05 with 30 days falls due on
    // 2024/04/04.
    accounts.AddMovement(description, QStringLiteral("FAC") + Str(doc, "Serie"), data,
                         data.addDays(doc.FieldByName(QStringLiteral("Dias"))->AsInteger()), debit ? total : Currency(),
                         debit ? Currency() : total);
}

// Adds one stock movement per product line when the document is marked as affecting stock. Posting
// passes -1 and cancelling +1, so a quantity of 3 is entered as -3 and later as 3, and the two
// cancel out.
void TFAC::AddStockMovements(const TDataSet &doc, const QString &description, int sign)
{
    if (!doc.FieldByName(QStringLiteral("AFSTOCKS"))->AsBoolean())
        return;
    // Lines without a product have no stock to move and are left out.
    const QList<QVariantList> lines = m_td.Company().Database().Select(
        QStringLiteral("SELECT PRO, Quant, Valor FROM faclines WHERE Parent = ? AND PRO > 0 ORDER BY Serie"),
        {QVariant(qlonglong(doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt()))});
    // Returning before Stock() lets a document without product lines go through with no stock
    // ledger set.
    if (lines.isEmpty())
        return;
    TDSTK &stock = Stock();
    const QString link = QStringLiteral("FAC") + Str(doc, "Serie");
    const QString currency = Str(doc, "Moeda");
    const qint64 entity = doc.FieldByName(QStringLiteral("Entidade"))->AsLargeInt();
    const QDate data = doc.FieldByName(QStringLiteral("Data"))->AsDate();
    for (const QVariantList &line : lines) {
        // The movement below goes to the product selected here, so the two calls belong together
        // for each line.
        stock.SelectProduct(line.value(0).toLongLong());
        // Only the quantity carries the sign; the line's value is passed as stored, both when
        // posting and when cancelling.
        stock.AddMovement(link, description, currency, CurrencyFromSql(line.value(2)),
                          Currency(sign * line.value(1).toDouble()), entity, data);
    }
}

// The posting edits the shared entity table (the client's role); what a failed or declined
// transaction left there half edited is dropped. The tables read what is stored again from the
// change notices of the commit or the rollback.
void TFAC::CancelSharedEdits()
{
    if (IsEditing(m_td.EntTable()))
        m_td.EntTable().Cancel();
}

// Leaves the decision to the posting dialogs, which get the document's validation data and the
// mode, for posting or for cancelling. False stops the caller before it opens a transaction.
bool TFAC::Validate(const TDataSet &doc, const char *mode)
{
    return PostingDialogs().Validate(m_td, ValidationDocOf(doc), QString::fromLatin1(mode));
}

// Runs the validation alone and starts no posting. The temporary holder lives until the end of the
// statement, so the document stays held while Validate reads it.
bool TFAC::ValidatePost(qint64 document)
{
    return Validate(*HeldDocument(*this, document), kValidatePost);
}

bool TFAC::ValidateCancel(qint64 document)
{
    return Validate(*HeldDocument(*this, document), kValidateCancel);
}

} // namespace tolmar
