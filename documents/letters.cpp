/*
 * Makes letters from Word templates and keeps the docs table in step with the files in the
 * company's docs folder. A letter is tied to its row by entity and reference, which are also its
 * file name, so the naming, parsing and numbering functions must agree on one format.
 * NextLetterRef picks a number, CreateLetter fills and saves the template under it and then adds
 * the row. ScanLetterFolder goes the other way, reading the numbers back from file names to add
 * rows for files without one. Both write through InsertLetterRow.
 */
#include "letters.h"

#include "ktfiles.h"
#include "ktstrings.h"
#include "prompter.h"
#include "ptstgstorage.h"
#include "sqlconnection.h"
#include "wordobject.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace tolmar {

namespace {

// Compared with the entity's CodPais as text, leading zero included; when they are equal the
// address block leaves out the country's name.
const QString kHomeCountry = QStringLiteral("054400");
// The largest reference that fits the four digits of a file name. ParseLetterFileName reads
// exactly four characters there, so a higher limit would need a wider name format and a matching
// parser.
constexpr int kMaxRef = 9999;
constexpr int kSubjectSize = 200;

QString DocsFolder(const QString &companyFolder)
{
    return QDir(companyFolder).filePath(QStringLiteral("docs"));
}

// Counts only ASCII digits: isDigit() alone also accepts digits of other scripts. "12ab5" gives 12
// and "ab12" gives 0. The caller passes at most five characters, so the number cannot overflow an
// int.
int LeadingNumber(const QString &text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    return digits == 0 ? 0 : text.left(digits).toInt();
}

// The only place that writes docs rows. The date goes in as ISO text, such as 2024-01-05, and the
// subject is cut to its limit here because a scanned path or title has not passed through the
// dialog's edit box.
void InsertLetterRow(SqlConnection &db, int entity, int ref, const QDate &date, const QString &subject)
{
    db.Run(QStringLiteral("INSERT INTO docs (Parent, Ref, Data, Assunto) VALUES (?, ?, ?, ?)"),
           {entity, ref, date.toString(Qt::ISODate), subject.left(kSubjectSize)});
}

} // namespace

// The left join keeps an entity whose country has no PAI row; its country name is then empty. An
// unknown serie gives a default LetterEntity with serie 0, not an error. The columns are read by
// position, so the select and the assignment below must keep the same order.
LetterEntity LoadLetterEntity(SqlConnection &db, int serie)
{
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT e.Serie, e.Nome, e.Contacto, e.Morada, e.Zipcode, e.CodPais, p.Nome FROM ENT e "
                       "LEFT JOIN PAI p ON p.Serie = e.CodPais WHERE e.Serie = ?"),
        {serie});
    LetterEntity entity;
    if (rows.isEmpty())
        return entity;
    const QVariantList &r = rows.first();
    entity = {r.at(0).toInt(),      r.at(1).toString(), r.at(2).toString(), r.at(3).toString(),
              r.at(4).toString(),   r.at(5).toString(), r.at(6).toString()};
    return entity;
}

QString LetterLongDate(const QDate &date)
{
    // The locale is named explicitly so that the letter's language does not depend on the
    // computer's settings.
    QString text = QLocale(QLocale::Portuguese, QLocale::Portugal).toString(date, QLocale::LongFormat);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString LetterAddressBlock(const LetterEntity &entity)
{
    QStringList lines{entity.nome};
    if (!entity.contacto.isEmpty())
        lines << entity.contacto;
    lines << entity.morada << entity.zipcode;
    if (entity.codPais != kHomeCountry)
        lines << entity.paisNome;
    return lines.join(QStringLiteral("\r\n"));
}

// Order matters because the fields are replaced one after another. If "**factura" came first with
// the text "FT 12", a "**facturadata" in the template would turn into "FT 12data" and its own
// value would find nothing to replace. A new field that begins with another field's name must go
// before it.
QList<QPair<QString, QString>> LetterFieldValues(int ref, const QString &subject, const QDate &date,
                                                 const LetterEntity &entity, const LetterDocumentTexts &document)
{
    return {
        {QStringLiteral("**ref"), QString::number(ref)},
        {QStringLiteral("**subject"), subject},
        {QStringLiteral("**facturadata"), document.date},
        {QStringLiteral("**facturavalor"), document.total},
        {QStringLiteral("**factura"), document.text},
        {QStringLiteral("**exmo"), entity.contacto.isEmpty() ? entity.nome : entity.contacto},
        {QStringLiteral("**data"), LetterLongDate(date)},
        {QStringLiteral("**morada"), LetterAddressBlock(entity)},
    };
}

QString LetterFieldsHelp()
{
    return QStringLiteral("Campos que deve utilizar ao criar Modelos do MS-Word (*.dot):\r- **ref - referência\r"
                          "- **subject - assunto\r- **exmo - nome da entidade ou da pessoa de contacto\r"
                          "- **data - data do documento\r- **morada - morada da entidade\r"
                          "- **factura - nº do documento contabilístico\r- **facturavalor - valor do documento\r"
                          "- **facturadata - data do documento");
}

QString LetterFileName(int entity, int ref, const QString &suffix)
{
    return IntToStrZero(entity, 5) + QLatin1Char('_') + IntToStrZero(ref, 4) + suffix;
}

QStringList LetterTemplates(const QString &companyFolder)
{
    QStringList names;
    const QString folder = QDir(companyFolder).filePath(QStringLiteral("templates")) + QLatin1Char('/');
    for (const QString &mask : {QStringLiteral("*.dotx"), QStringLiteral("*.docx")})
        for (const QFileInfo &info : QDir(folder).entryInfoList({mask}, QDir::Files))
            names << info.fileName();
    // The names were collected one mask at a time; sorting afterwards mixes .dotx and .docx into a
    // single list, without regard to case.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// An entity without letters starts at 1, since COALESCE turns the missing maximum into 0. With a
// highest row of 7 and a file 00012_0008.doc on disk, entity 12 gets 9. The number is not
// reserved: it is taken only once the file is saved or the row written.
int NextLetterRef(SqlConnection &db, const QString &companyFolder, int entity)
{
    int ref = db.SelectValue(QStringLiteral("SELECT COALESCE(MAX(Ref), 0) FROM docs WHERE Parent = ?"), {entity}).toInt() + 1;
    const QDir docs(DocsFolder(companyFolder));
    while (ref <= kMaxRef
           && (docs.exists(LetterFileName(entity, ref, QStringLiteral(".doc")))
               || docs.exists(LetterFileName(entity, ref))))
        ++ref;
    if (ref > kMaxRef)
        throw EKTRefusal(QStringLiteral("A entidade já tem o número máximo de documentos (9999)."));
    return ref;
}

QString LetterFileToOpen(const QString &companyFolder, int entity, int ref)
{
    const QDir docs(DocsFolder(companyFolder));
    const QString docx = docs.filePath(LetterFileName(entity, ref));
    const QString doc = docs.filePath(LetterFileName(entity, ref, QStringLiteral(".doc")));
    return !QFileInfo::exists(docx) && QFileInfo::exists(doc) ? doc : docx;
}

// "00012_0003.docx" gives 12 and 3. The sixth character is skipped without being checked, and
// whatever follows the tenth is ignored.
QPair<int, int> ParseLetterFileName(const QString &name)
{
    return {LeadingNumber(name.left(5)), LeadingNumber(name.mid(6, 4))};
}

// The checks come before Word is started, so a refused request costs nothing and leaves no file.
// The reference is used as given; the caller gets it from NextLetterRef.
bool CreateLetter(SqlConnection &db, const LetterRequest &request, const std::function<void(const QString &)> &status)
{
    if (request.templateFile.isEmpty()) {
        Beep();
        ShowMessage(QStringLiteral("Seleccione um modelo antes."));
        return false;
    }
    if (request.subject.isEmpty()) {
        Beep();
        ShowMessage(QStringLiteral("Introduza o assunto."));
        return false;
    }
    // Lets the caller pass an empty function, which would throw if it were called.
    const auto step = [&status](const QString &text) {
        if (status)
            status(text);
    };

    step(QStringLiteral("Abrir o Word:..."));
    TWordObject word;
    step(QStringLiteral("Abrir o Word: OK"));
    step(QStringLiteral("Inicializar o Word:..."));
    word.SetCaption(QStringLiteral("Brenquista Gestão - MSWord"));
    word.SetVisible(false);
    step(QStringLiteral("Inicializar o Word: OK"));

    const QString fileName = LetterFileName(request.entity.serie, request.ref);
    step(QStringLiteral("Criar novo documento:..."));
    word.NewDocument(QDir(request.companyFolder).filePath(QStringLiteral("templates/") + request.templateFile));
    step(QStringLiteral("Criar novo documento: OK"));

    for (const auto &[field, value] :
         LetterFieldValues(request.ref, request.subject, request.date, request.entity, request.document)) {
        const QString text = QStringLiteral("Substituir \"") + field + QStringLiteral("\" por \"") + value + QLatin1Char('"');
        step(text + QStringLiteral("..."));
        step(text + QStringLiteral(": (procurar)..."));
        ReplaceInWordDocument(word, field, value);
        step(text + QStringLiteral(": OK"));
    }

    const QString path = QDir(DocsFolder(request.companyFolder)).filePath(fileName);
    step(QStringLiteral("Gravar documento:..."));
    word.SaveAs(path);
    step(QStringLiteral("Gravar documento: OK"));
    step(QStringLiteral("Finalizar:..."));
    step(QStringLiteral("Documento criado: ") + fileName);

    ShellOpen(path);
    // Written after the letter has been saved and opened, so a failure in an earlier step leaves
    // no row for it. A file saved without its row still keeps its number from being given again,
    // because NextLetterRef looks at the folder, and ScanLetterFolder can register it later.
    InsertLetterRow(db, request.entity.serie, request.ref, request.date, request.subject);
    ShowMessage(QStringLiteral("Foi criado o documento \"") + path + QStringLiteral("\"."));
    return true;
}

int ScanLetterFolder(SqlConnection &db, const QString &companyFolder, const LetterScanProgress &progress)
{
    const QString folder = DocsFolder(companyFolder) + QLatin1Char('/');
    QStringList names;
    ListEntries(folder + QStringLiteral("*.doc"), names, false);
    ListEntries(folder + QStringLiteral("*.docx"), names, false);
    // Sorting puts a .doc just before the .docx of the same number. The first one adds the row and
    // the second then finds it and is skipped, so each number is registered once, with the .doc's
    // data.
    std::sort(names.begin(), names.end());
    if (progress.listed)
        progress.listed(int(names.size()));

    int added = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const auto [entity, ref] = ParseLetterFileName(name);
        if (progress.file)
            progress.file(i, entity, ref);
        // Asked again for every file, not once before the loop, so that rows added earlier in this
        // same scan count too.
        if (!db.Select(QStringLiteral("SELECT 1 FROM docs WHERE Parent = ? AND Ref = ?"), {entity, ref}).isEmpty())
            continue;
        const QString path = folder + name;
        QDateTime modified;
        QString subject;
        // A .docx does not end in ".doc", so it takes the other branch. The old format is opened
        // as a structured storage, from which the date and subject are read; for a .docx the date
        // comes from the file system and the path serves as subject.
        if (name.endsWith(QStringLiteral(".doc"), Qt::CaseInsensitive)) {
            TPTStgStorage storage(path);
            modified = storage.Info().GetModified();
            subject = storage.Info().GetName();
        } else {
            modified = QFileInfo(path).lastModified();
            subject = path;
        }
        InsertLetterRow(db, entity, ref, modified.date(), subject);
        ++added;
    }
    return added;
}

} // namespace tolmar
