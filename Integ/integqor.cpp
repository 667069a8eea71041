/*
 * Reads the pending documents of one fund from an outside Qor database into the integrator's
 * memory tables, and writes each created document's number, id and PDF back. The free functions
 * prepare the connection text: passwords are decrypted and the token replaced just before
 * connecting, and masked for the log. The constructor connects and looks up the fund's id, on
 * which ReadPendingDocuments and ValidateLinks filter. Outside writes go through InWriter, each
 * committed apart from local changes. AfterDocumentCreated and StorePDF take their values from the
 * current row of the local FAC table, so it must stand on the right document when they run.
 */
#include "integqor.h"

#include "commatext.h"
#include "companysession.h"
#include "empresa.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktdblinkib.h"
#include "ktlog2.h"
#include "ktprogress.h"
#include "ktstrings.h"
#include "programfolder.h"
#include "settingsecret.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

namespace tolmar {

namespace {

const QString kPasswordToken = QStringLiteral("HPMAORNNUGGSIR");
// Outside documents older than this are no longer offered.
constexpr int kPendingWindowDays = 90;
// The local entity number of a Qor client is its SERIE less this.
constexpr int kClientOffset = 20000;

// The program's own exceptions carry their text as a QString, which is taken as it is; the text of
// any other exception is read as UTF-8.
QString MessageOf(const std::exception &e)
{
    if (const auto *ours = dynamic_cast<const Exception *>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
}

// The first column of the first row, null when there is none.
QVariant FirstValue(TKTDBLinkIB &link, const QString &sql, const QVariantList &params)
{
    const auto rows = link.OpenQueryParams(sql, params);
    // Callers convert this null variant without a test: the constructor gets folder id 0 from it,
    // TestQorConnection an empty name.
    if (rows->RecordCount() == 0)
        return QVariant();
    rows->First();
    return rows->Fields(0)->Value();
}

// Copies the row's columns into the fields of the same name (names compared without case); NULL
// columns read as empty so that no text of the outside row turns into "null".
void AppendRow(TKTMemTable &target, const TDataSet &row, const QStringList &skip = {})
{
    target.Append();
    for (int i = 0; i < row.FieldCount(); ++i) {
        const TField *source = row.Fields(i);
        if (skip.contains(source->FieldName(), Qt::CaseInsensitive))
            continue;
        TField *field = target.FindField(source->FieldName());
        // A column the target lacks is dropped, so a query alias has to match a field name of the
        // memory table for its value to arrive.
        if (!field || source->IsNull())
            continue;
        if (field->DataType() == TFieldType::ftString)
            field->SetAsString(source->AsString());
        else
            field->SetValue(source->Value());
    }
    target.Post();
}

// The document store is the Qor system's, read by its own programs: a PDF put there is made as any
// file of the user (by the umask), not kept to the user alone like the PDFs the user asks for.
void ShareWithStore(const QString &path)
{
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

TSqlTable &LocalFAC(CompanySession &session)
{
    return session.Data().FACTable();
}

} // namespace

namespace {

const QString kQorConnectionSetting = QStringLiteral("integ\\qordb");

bool IsPasswordItem(const QString &item)
{
    // An item without "=" or with nothing before it is not a password item. The name is trimmed
    // and compared without case, so "Password =x" counts.
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return eq > 0 && item.left(eq).trimmed().compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0;
}

// The connection text with each password item's value passed through `change`.
QString WithPasswords(const QString &connectionText, const std::function<QString(const QString &)> &change)
{
    QStringList items = FromCommaText(connectionText);
    bool changed = false;
    for (QString &item : items) {
        if (!IsPasswordItem(item))
            continue;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // The value is everything after the first "=", so a password holding one stays whole:
        // "password=a=b" gives "a=b".
        const QString value = item.mid(eq + 1);
        const QString now = change(value);
        if (now != value) {
            item = item.left(eq + 1) + now;
            changed = true;
        }
    }
    // Without a change the caller's own text is returned, not one rebuilt from the items, so its
    // quoting and spacing stay as they were.
    return changed ? ToCommaText(items) : connectionText;
}

} // namespace

QString ProtectQorConnectionText(const QString &connectionText)
{
    const SettingSecret secret(kQorConnectionSetting);
    return WithPasswords(connectionText, [&](const QString &value) {
        // These values pass through unchanged, so protecting a text that is already protected
        // gives the same text again.
        if (value.isEmpty() || value.contains(kPasswordToken) || SettingSecret::IsProtected(value))
            return value;
        const QString stored = secret.Protect(value);
        // An empty result means that nothing was encrypted. Raising here keeps the caller from
        // storing a text whose password is lost.
        if (stored.isEmpty())
            throw EInteg(QStringLiteral("Não foi possível guardar a palavra-passe da base de dados Qor: a chave do "
                                        "utilizador não pôde ser criada em ") + secret.KeyFile());
        return stored;
    });
}

QString UnprotectQorConnectionText(const QString &connectionText)
{
    // The setting name must be the one ProtectQorConnectionText uses, as the secret is made for
    // that name.
    const SettingSecret secret(kQorConnectionSetting);
    return WithPasswords(connectionText, [&](const QString &value) {
        if (!SettingSecret::IsProtected(value))
            return value;
        const QString password = secret.Unprotect(value);
        // Empty can be read as a failed decryption because ProtectQorConnectionText leaves an
        // empty password unencrypted: no protected value stands for an empty one.
        if (password.isEmpty())
            throw EInteg(QStringLiteral("A palavra-passe guardada da base de dados Qor não pode ser lida por este "
                                        "utilizador: volte a indicá-la em Ficheiros > Configurar programa"));
        return password;
    });
}

// Applies the same test as IsPasswordItem. The run of asterisks has a fixed length, so the log
// does not show how long the password is either.
QString MaskQorConnectionText(const QString &connectionText)
{
    QStringList items = FromCommaText(connectionText);
    for (QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq > 0 && item.left(eq).trimmed().compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0)
            item = item.left(eq + 1) + QStringLiteral("********");
    }
    return ToCommaText(items);
}

std::unique_ptr<TKTDBLinkIB> ConnectQorDatabase(const TKTConfig &companyConfig)
{
    QString text = UnprotectQorConnectionText(companyConfig.ReadString(kQorConnectionSetting));
    // The token is looked for after decryption, anywhere in the text. When the installation
    // defines no default password, the user gets a message naming the setting and no connection is
    // tried.
    if (text.contains(kPasswordToken)) {
        const QString password = Installation::Current().QorDefaultPassword();
        if (password.isEmpty())
            throw EInteg(QString::fromUtf8(
                "A ligação à base de dados Qor usa a palavra-passe por omissão, que não está definida: "
                "defina QorDefaultPassword no ficheiro installation.ini do programa"));
        text.replace(kPasswordToken, password);
    }
    // By now the text holds the real password, so it must be masked before it is logged.
    LogMain(QStringLiteral("ConnectQorDatabase: ") + MaskQorConnectionText(text));
    auto link = std::make_unique<TKTDBLinkIB>(text);
    link->SetConnected(true);
    return link;
}

QString TestQorConnection(const TKTConfig &companyConfig)
{
    const auto link = ConnectQorDatabase(companyConfig);
    const QString fund = companyConfig.ReadString(QStringLiteral("integ\\fimserie"));
    const QString name =
        FirstValue(*link, QStringLiteral("SELECT NOME FROM DOS WHERE SERIE=? AND DOSTYPE='FII'"), {fund}).toString();
    // The commit comes before the name is judged, so the found and the not found case both leave
    // with the read finished.
    link->Commit();
    if (name.isEmpty())
        throw EInteg(QString::fromUtf8("A ligação foi estabelecida com sucesso, mas o FII \"%1\" não foi encontrado")
                         .arg(fund));
    return QString::fromUtf8("Ligação OK. Fundo: \"%1\"").arg(name);
}

QString ReadGesdocPath()
{
    QFile file(ProgramFolder() + QStringLiteral("/gesdoc.ini"));
    // An unreadable file counts as no store: the empty path makes StorePDF return without doing
    // anything.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = DecodeLegacyText(file.readAll()).split(QLatin1Char('\n'));
    // Section headers play no part: the first line named "path" wins. Trimming the value also
    // drops the carriage return that a Windows line end leaves after the split.
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.left(eq).trimmed().compare(QStringLiteral("path"), Qt::CaseInsensitive) != 0)
            continue;
        return NormalizeFolderNative(line.mid(eq + 1).trimmed());
    }
    return QString();
}

QString QorTransactionText(const QString &description, const QString &doctype, int numero)
{
    // With doctype "FT" and numero 15, "FT 0 Renda" becomes "FT 15 Renda", and plain "Renda"
    // becomes "FT 15 Renda" too. The closing space of the marker keeps "FT 05" from matching.
    const QString marker = doctype + QStringLiteral(" 0 ");
    const QString numbered = doctype + QLatin1Char(' ') + QString::number(numero) + QLatin1Char(' ');
    QString text = description;
    if (text.contains(marker))
        text.replace(marker, numbered);
    else
        text.prepend(numbered);
    // The cut is made at the end, so a document put in front keeps its type and number and the
    // description loses its tail.
    return text.left(40);
}

// --- TIntegQor -------------------------------------------------------------------------------------

TIntegQor::TIntegQor(CompanySession &session)
    : TIntegBase(session), m_link(ConnectQorDatabase(session.Company().Config())),
      m_fundCode(session.Company().Config().ReadString(QStringLiteral("integ\\fimserie")))
{
    SetCreateClients(true);
    // A fund missing from DOS raises nothing here: the id becomes 0, and the later queries filter
    // on DOSID 0.
    m_folderId = FirstValue(*m_link, QStringLiteral("SELECT ID AS XRESULT FROM DOS WHERE SERIE=? AND DOSTYPE='FII'"),
                            {m_fundCode})
                     .toLongLong();
    m_link->Commit();
}

// Defined here because the header only declares TKTDBLinkIB, and the unique_ptr needs the full
// type to delete the link.
TIntegQor::~TIntegQor() = default;

template <typename Work>
void TIntegQor::InWriter(Work work, const QString &errorPrefix)
{
    // Starting the transaction stays outside the try: if it fails there is nothing to roll back,
    // and the error passes on without the prefix.
    m_link->StartWriter();
    try {
        work();
        m_link->Commit();
    } catch (const std::exception &e) {
        // The message is taken before the rollback. A rollback that fails as well is only logged,
        // so the caller still sees the error that caused it.
        const QString message = MessageOf(e);
        try {
            m_link->Rollback();
        } catch (const std::exception &rollback) {
            LogException(rollback, QStringLiteral("TIntegQor rollback"));
        }
        // Whatever type the work threw, callers receive an EInteg.
        throw EInteg(errorPrefix + message);
    }
}

void TIntegQor::ReadPendingDocuments()
{
    // The day comes from the company's clock, and the query compares with ">", so the limit day
    // itself is left out: on 30 June the limit is 1 April and documents dated 2 April are offered.
    const QDate since = m_session.Company().Clock.now().date().addDays(-kPendingWindowDays);
    m_link->StartReader();
    // NUM = 0 marks a document as pending until AfterDocumentCreated writes its number. The
    // aliases are the field names AppendRow fills. MISC1 is looked up in TRA instead of copied
    // from ONE_TRAID, so a reference to a missing transaction reads as NULL and CheckDocument
    // refuses the document. The 20000 is kClientOffset written out: both must change together.
    const auto docs = m_link->OpenQueryParams(
        QStringLiteral(
            "SELECT X.ID, X.DOCTYPE, C.SERIE - 20000 AS CLI, C.NOME AS CLINAME, X.DT, C.C_MORADA AS CLIMORADA, "
            "TRIM(COALESCE(C.C_ZIPCODE, '') || ' ' || COALESCE(C.C_LOCALIDADE, '')) AS CLIZIPCODE, "
            "C.C_PAIS AS CLICODPAIS, C.NIF AS CLINIF, "
            "(SELECT T.TRAID FROM TRA T WHERE T.TRAID = X.ONE_TRAID) AS MISC1, X.ONE_DESCR AS RESUMO, "
            "'qor' || X.DOCTYPE AS INTEGOBJ, X.ID AS INTEGID, X.TOTAL "
            "FROM FAC X JOIN CLI C ON C.SERIE = X.CLIID "
            "WHERE X.DOSID = ? AND X.USE_TOLMAR = 1 AND X.NUM = 0 AND X.DT > ? ORDER BY X.ID"),
        {m_folderId, since});
    TKTMemTable &pending = Documents();
    TKTMemTable &lines = Lines();
    for (docs->First(); !docs->Eof(); docs->Next()) {
        AppendRow(pending, *docs);
        TField *nif = pending.FieldByName(QStringLiteral("cliNIF"));
        // AppendRow has already posted the row, so it is opened again to store the NIF without
        // spaces: "123 456 789" becomes "123456789". This relies on the new row still being the
        // current one.
        if (nif->AsString().contains(QLatin1Char(' '))) {
            pending.Edit();
            nif->SetAsString(nif->AsString().remove(QLatin1Char(' ')));
            pending.Post();
        }
        // The left joins keep lines that have no IVAISE or refer to no other document; with inner
        // joins those lines would vanish from the document.
        const auto docLines = m_link->OpenQueryParams(
            QStringLiteral("SELECT X.REF_FACID, R.TOLMARID AS REF_TOLMARID, X.FACID, X.QUANT, X.DESCR, X.PRECUNIT, "
                           "X.TXIVA, X.DESCONTO_PERC, X.TBLIVA, X.IVAISE, X.INCIDENCIA, I.NOME AS IVAISENOME, "
                           "I.ATCODE AS IVAISEATCODE "
                           "FROM FAC$LINES X LEFT JOIN IVA$ISE I ON I.SERIE = X.IVAISE "
                           "LEFT JOIN FAC R ON R.ID = X.REF_FACID "
                           "WHERE X.FACID = ? ORDER BY X.ID"),
            {docs->FieldByName(QStringLiteral("ID"))->Value()});
        for (docLines->First(); !docLines->Eof(); docLines->Next())
            AppendRow(lines, *docLines);
    }
    // The reader is closed only after the last document's lines, so documents and lines are all
    // read within it.
    m_link->Commit();
    pending.First();
}

void TIntegQor::AfterDocumentCreated()
{
    const TSqlTable &fac = LocalFAC(m_session);
    const int numero = fac.FieldByName(QStringLiteral("Numero"))->AsInteger();
    const int serie = fac.FieldByName(QStringLiteral("Serie"))->AsInteger();
    const QDate data = fac.FieldByName(QStringLiteral("Data"))->AsDate();
    const qint64 pendingId = Documents().FieldByName(QStringLiteral("ID"))->AsLargeInt();
    const QString doctype = Documents().FieldByName(QStringLiteral("doctype"))->AsString();
    const QString misc1 = Documents().FieldByName(QStringLiteral("misc1"))->AsString();

    // Setting NUM takes the document off the pending list. This is committed apart from the
    // transaction text below, so a failure there does not lose the number.
    InWriter([&] {
        m_link->ExecParams(QStringLiteral("UPDATE FAC SET NUM=?, TOLMARID=?, DT=? WHERE ID=?"),
                           {numero, serie, data, pendingId});
    });
    if (misc1.isEmpty())
        return;  // no fund transaction to number
    InWriter([&] {
        // The description is read within the writer that updates it, and not taken from the
        // pending row, so the text changed is the one Qor holds now.
        const QString description =
            FirstValue(*m_link, QStringLiteral("SELECT DESCR AS XRESULT FROM TRA WHERE TRAID=?"), {misc1}).toString();
        const QString text = QorTransactionText(description, doctype, numero);
        if (text != description)
            m_link->ExecParams(QStringLiteral("UPDATE TRA SET DESCR=? WHERE TRAID=?"), {text, misc1});
    });
}

void TIntegQor::ValidateLinks()
{
    TIntegBase::ValidateLinks();
    m_link->StartReader();
    const auto outside = m_link->OpenQueryParams(
        QStringLiteral("SELECT * FROM FAC WHERE DOSID=? AND NUM>0 AND USE_TOLMAR=1 ORDER BY ID"), {m_folderId});
    // The rows are walked after this commit, while InWriter starts writer transactions on the same
    // link, so the result has to stay readable without its reader.
    m_link->Commit();

    SqlConnection &db = m_session.Company().Database();
    int count = 0;
    bool relinked = false;
    {
        ProgressScope panel(QString::fromUtf8("A validar ligações"), outside->RecordCount());
        int position = 0;
        for (outside->First(); !outside->Eof(); outside->Next()) {
            const QString doctype = outside->FieldByName(QStringLiteral("DOCTYPE"))->AsString();
            const qint64 num = outside->FieldByName(QStringLiteral("NUM"))->AsLargeInt();
            const qint64 id = outside->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            const qint64 tolmarId = outside->FieldByName(QStringLiteral("TOLMARID"))->AsLargeInt();
            panel.Update(doctype + QLatin1Char(' ') + QString::number(num), ++position);

            // IFNULL makes a NULL link read as empty text, so one test further down covers both.
            const QList<QVariantList> local =
                db.Select(QStringLiteral("SELECT Serie, IFNULL(integObj, '') FROM FAC WHERE Tipo = ? AND Numero = ?"),
                          {doctype, num});
            // Two local documents of one type and number leave no way to tell which to link, so
            // the whole validation stops. Outside links written for earlier rows are already
            // committed and stay.
            if (local.size() > 1)
                throw EInteg(QStringLiteral("DUPLICADO TIPO='") + doctype + QStringLiteral("' AND NUMERO=")
                             + QString::number(num));
            if (local.isEmpty())
                continue;
            const qint64 serie = local[0][0].toLongLong();
            // Each side is repaired by itself and only where its link is missing. A document
            // lacking both links therefore adds 2 to the count shown at the end.
            if (local[0][1].toString().isEmpty()) {
                db.Exec(QStringLiteral("UPDATE FAC SET integObj = ?, integId = ? WHERE Serie = ?"),
                        {QStringLiteral("qor") + doctype, id, serie});
                relinked = true;
                ++count;
            }
            if (tolmarId == 0) {
                InWriter([&] {
                    m_link->ExecParams(QStringLiteral("UPDATE FAC SET TOLMARID=? WHERE ID=?"), {serie, id});
                }, QStringLiteral("Erro ao actualizar tabela Qor.FAC: "));
                ++count;
            }
        }
    }
    // The links were written by SQL, past the open FAC table, which has to read its rows again to
    // show them.
    if (relinked)
        LocalFAC(m_session).Refresh();
    ShowMessage(QString::fromUtf8("Validação terminada, %1 ligações entre documentos referenciadas.").arg(count));
}

// An empty answer means the document may be created; otherwise the answer is the message for the
// user. The search by integObj and integId catches a document that was created here but whose
// number never reached Qor: its NUM is still 0 there, so it is offered as pending again.
QString TIntegQor::CheckDocument()
{
    const TKTMemTable &pending = Documents();
    const QString misc1 = pending.FieldByName(QStringLiteral("misc1"))->AsString();
    LogObject(this, QStringLiteral("misc1=") + misc1);
    if (misc1.isEmpty())
        return QString::fromUtf8("Este documento não tem transacção criada na carteira do fundo, crie a transacção "
                                 "antes de criar o documento no TOLMAR");
    // A cancelled document may be created again; NULL reads as "not cancelled".
    const QList<QVariantList> existing = m_session.Company().Database().Select(
        QStringLiteral("SELECT Serie, Tipo, Numero FROM FAC WHERE IFNULL(anulada, 0) = 0 AND integObj = ? "
                       "AND integId = ? LIMIT 1"),
        {pending.FieldByName(QStringLiteral("integObj"))->AsString(),
         qint64(pending.FieldByName(QStringLiteral("integId"))->AsLargeInt())});
    if (existing.isEmpty())
        return QString();
    return QString::fromUtf8("Este documento já existe no Tolmar (%1/%2, id:%3, id qor:%4). Contacte o suporte técnico")
        .arg(existing[0][1].toString(), existing[0][2].toString(), existing[0][0].toString(),
             pending.FieldByName(QStringLiteral("ID"))->AsString());
}

void TIntegQor::StorePDF(const QString &fileName)
{
    const TSqlTable &fac = LocalFAC(m_session);
    const qint64 integId = fac.FieldByName(QStringLiteral("integId"))->AsLargeInt();
    // Without an outside id there is no Qor row to attach the PDF to.
    if (integId < 1)
        return;
    const QString store = GetStoreLocation();
    if (store.isEmpty())
        return;

    const QDate data = fac.FieldByName(QStringLiteral("Data"))->AsDate();
    const bool cancelled = fac.FieldByName(QStringLiteral("anulada"))->AsBoolean();
    // The Qor system reads the stored path on Windows: backslashes there, "/" on our disk.
    const QString relativeFolder = QStringLiteral("FAC\\") + m_fundCode + QLatin1Char('\\')
                                   + data.toString(QStringLiteral("yyyyMM")) + QLatin1Char('\\');
    // The store path must end with a separator, as the folder is simply appended. For fund "F1"
    // and a document of March 2024, Qor is given "FAC\F1\202403\" while the disk folder ends in
    // "FAC/F1/202403/".
    const QString diskFolder = store + QString(relativeFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir().mkpath(diskFolder))
        throw EInteg(QStringLiteral("Ocorreu um erro ao criar a pasta ") + diskFolder);
    // The suffix gives a cancelled document a file of its own: "FT15-A.pdf" is stored beside
    // "FT15.pdf" and does not replace it.
    const QString name = fac.FieldByName(QStringLiteral("Tipo"))->AsString()
                         + QString::number(fac.FieldByName(QStringLiteral("Numero"))->AsInteger())
                         + (cancelled ? QStringLiteral("-A") : QString()) + QStringLiteral(".pdf");
    const QString target = diskFolder + name;
    // This must be noted before the file is written, since afterwards the target exists in either
    // case.
    const bool existed = QFile::exists(target);
    // Without a file name the document is printed even if the target exists; a given file is
    // copied only when the target is not there yet.
    if (fileName.isEmpty())
        PrintDocumentPDF(target);
    else if (!existed)
        QFile::copy(fileName, target);
    // The presence of the file decides: without one, Qor gets no reference to a PDF.
    if (!QFile::exists(target))
        return;
    // Permissions are set only for a file this call was to write; one that was already there and
    // not printed again keeps its own.
    if (fileName.isEmpty() || !existed)
        ShareWithStore(target);

    const qint64 size = QFileInfo(target).size();
    const QString stored = relativeFolder + name;
    const int entidade = fac.FieldByName(QStringLiteral("Entidade"))->AsInteger();
    const QString reason = fac.FieldByName(QStringLiteral("ReasonAnul"))->AsString();
    // The FAC update and the GESDOC rows share one writer, so Qor cannot end up with a PDFGESDOCID
    // whose GESDOC row was not stored.
    InWriter([&] {
        // The id is drawn first because FAC, GESDOC and GESDOC$OBJ all refer to it.
        const qint64 id = m_link->GenID(QStringLiteral("GEN_GESDOC"));
        if (cancelled)
            m_link->ExecParams(QStringLiteral("UPDATE FAC SET PDFFN=?,PDFSIZE=?,PDFGESDOCID=?,IS_ANULADO=1,"
                                              "MOTIVO_ANUL=? WHERE ID=?"),
                               {stored, size, id, reason, integId});
        else
            m_link->ExecParams(QStringLiteral("UPDATE FAC SET PDFFN=?,PDFSIZE=?,PDFGESDOCID=? WHERE ID=?"),
                               {stored, size, id, integId});
        // The file name fills both NOME and FNAME; STORELOCATION takes the path relative to the
        // store, the same text as PDFFN.
        m_link->ExecParams(QStringLiteral("INSERT INTO GESDOC (ID,VERNUM,MAINOBJ,MAINOBJID,NOME,FTYPE,FNAME,FSIZE,DT,"
                                          "DTSYS,ISDELETED,USRID,STORELOCATION,TIPO) VALUES (?,1,'FAC',?,?,'PDF',?,?,?,"
                                          "CURRENT_TIMESTAMP,0,0,?,'Fatura')"),
                           {id, integId, name, name, size, data, stored});
        const QString object = QStringLiteral("INSERT INTO GESDOC$OBJ (GESDOCID,OBJ,OBJID,ISMAIN) VALUES (?,?,?,1)");
        m_link->ExecParams(object, {id, QStringLiteral("FAC"), integId});
        // Undoes the subtraction made when the pending documents were read: local entity 123 is
        // SERIE 20123 in Qor.
        m_link->ExecParams(object, {id, QStringLiteral("CLI"), entidade + kClientOffset});
    });
}

void TIntegQor::SendCurrentPDF()
{
    // The empty name makes StorePDF print the current document itself instead of copying a
    // finished file.
    StorePDF(QString());
}

QString TIntegQor::GetStoreLocation()
{
    return ReadGesdocPath();
}

} // namespace tolmar
