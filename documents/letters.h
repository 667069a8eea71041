#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

class SqlConnection;

// What a letter says about its entity.
struct LetterEntity
{
    int serie = 0;
    QString nome;
    QString contacto;
    QString morada;
    QString zipcode;
    QString codPais;
    QString paisNome;
};

// The entity's letter data from ENT and its country's name from PAI.
LetterEntity LoadLetterEntity(SqlConnection &db, int serie);

// What the caller of the letter dialog may pass: a commercial document's text, total and date.
struct LetterDocumentTexts
{
    QString text;
    QString total;
    QString date;
};

// The date as the Portuguese long date ("sexta-feira, 5 de janeiro de 2024"), whatever the
// system's language, trailing blanks removed.
QString LetterLongDate(const QDate &date);
// Name, contact person (when there is one), address, post code and, abroad, the country's name,
// one per line (CR LF).
QString LetterAddressBlock(const LetterEntity &entity);

// The template fields and their values in the order they are replaced: the longer fields that
// start with "**factura" go before it.
QList<QPair<QString, QString>> LetterFieldValues(int ref, const QString &subject, const QDate &date,
                                                 const LetterEntity &entity, const LetterDocumentTexts &document);

// The list of the fields shown by the dialog's "?" button.
QString LetterFieldsHelp();

// "00012_0003" + suffix.
QString LetterFileName(int entity, int ref, const QString &suffix = QStringLiteral(".docx"));
// The company folder's templates (*.dotx, *.docx), names only, in name order.
QStringList LetterTemplates(const QString &companyFolder);
// The reference of the entity's next letter: its highest + 1, past any number whose .doc or .docx
// is already in the documents folder, so a letter is never written over. Exception past 9999.
int NextLetterRef(SqlConnection &db, const QString &companyFolder, int entity);
// The letter's file to open: the .docx of that number, else its .doc; the .docx name when neither
// exists (for the message that it was not found).
QString LetterFileToOpen(const QString &companyFolder, int entity, int ref);

// The entity (characters 1-5) and reference (characters 7-10) of a letter's file name: the
// leading digits of each, 0 when none.
QPair<int, int> ParseLetterFileName(const QString &name);

// Everything the dialog collects to make a letter.
struct LetterRequest
{
    QString companyFolder;
    QString templateFile; // name inside templates/
    QString subject;
    QDate date;
    int ref = 0;
    LetterEntity entity;
    LetterDocumentTexts document;
};

// Makes the letter: checks the request (the prompter's beep and message, false), fills the
// template, saves it in docs/, opens it on the desktop, registers it in `docs` and says so.
// `status` receives each step's text before the step runs. Raises the step's failure, with no
// `docs` row written.
bool CreateLetter(SqlConnection &db, const LetterRequest &request, const std::function<void(const QString &)> &status);

// Registers the letters of the documents folder (*.doc, *.docx) that `docs` does not have yet, in
// name order: Data = the file's modification date (a .doc's root storage time when it has one),
// Assunto = the path read. Stops at the first failure, which it raises; rows written before it stay.
struct LetterScanProgress
{
    std::function<void(int count)> listed;
    std::function<void(int index, int entity, int ref)> file;
};
int ScanLetterFolder(SqlConnection &db, const QString &companyFolder, const LetterScanProgress &progress);

} // namespace tolmar
