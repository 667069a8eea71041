#pragma once

#include "currency.h"
#include "fiscaldoc.h"
#include "saftlinevalue.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <memory>

namespace tolmar {

class SaftBuild;
class SaftXmlWriter;

// One posted document as a source-document section reads it (FAC).
struct SaftDoc
{
    qint64 serie = 0;
    QString tipo;
    qint64 numero = 0;
    qint64 facSerie = 0;
    QString sufixo;
    QDate data;
    bool cancelled = false;
    QDateTime statusDate;
    QString statusUser;
    QString cancelReason;
    bool imported = false;
    QString signature;
    qint64 hashId = 0;
    bool cashVat = false;
    QString entryUser;
    QDateTime entryDate;
    qint64 entity = 0;
    QString clientName;
    QString clientTaxNumber;
    QString clientAddress;
    Currency globalDiscount;
    Currency partial;
    QString currency;
    double exchangeRate = 0; // units of the currency per euro
    bool pricesIncludeVat = false;
    Currency vatRate;
    QString vatType;
    QVariant exemption;
    QString creditReason;
    Currency vat;
    Currency net;
    Currency total;
    // Transport documents.
    QString shipToAddress;
    QString shipToPostal;
    QString shipToCountry;
    QString shipFromAddress;
    QString shipFromPostal;
    QString shipFromCountry;
    QString plate;
    QDateTime transportStart;
    QDateTime transportEnd;
    QString loadingTime;
    QString atDocCode;
    QString signedText; // signtext: the message the document's signature covers

    // Tipo + " " + FACSERIE + "/" + Numero ("FT 1/27").
    QString Number() const;
    bool InEuros() const;
    // An amount of the document in euros, rounded to cents: the file's amounts are all in euros.
    Currency ToEuro(Currency amount) const;
    // Net, VAT and gross total in euros, as the document is signed and its QR code printed.
    FiscalAmounts Amounts() const;
    // The GrossTotal the file writes: the total the document's signature covers, so the hash
    // verifies from the file's own fields.
    Currency GrossTotal() const;
};

// One stored line of a document (faclines), in table order.
struct SaftDocLine
{
    SaftLineInput values;
    QVariant product;
    QString description;
    qint64 docLink = 0;
};

// The posted documents of some types in the build's period (or selection), ORDER BY TIPO, SERIE,
// NUMERO, read forward only so memory does not grow with the period.
class SaftDocQuery
{
public:
    // typeClause: " AND (TIPO='FT' OR ...) "; extraClause and extraParams narrow it further.
    SaftDocQuery(SaftBuild &build, const QString &typeClause, const QString &extraClause = QString(),
                 const QVariantList &extraParams = {});
    // False when there is no such document; else shows the wait panel `caption` with the number of
    // documents and opens the query.
    bool Start(const QString &caption);
    bool Next(SaftDoc &doc);

private:
    SaftBuild &m_build;
    QString m_where;
    QVariantList m_params;
    std::unique_ptr<QSqlQuery> m_query;
};

// A section's documents written into a temporary file while its counts and totals add up, so that
// these can come first without holding the section in memory.
class SaftSectionBuffer
{
public:
    explicit SaftSectionBuffer(SaftXmlWriter &out);
    ~SaftSectionBuffer();

    SaftXmlWriter &Documents() { return *m_writer; }
    // Writes the element `name` into the file: the head elements in order, then the documents.
    void Finish(const QString &name, const QList<QPair<QString, QString>> &head);

private:
    SaftXmlWriter &m_out;
    QTemporaryFile m_file;
    std::unique_ptr<SaftXmlWriter> m_writer;
};

// The lines of a document in table order.
QList<SaftDocLine> ReadDocLines(SaftBuild &build, qint64 serie);
// Those of its lines with a value: the ones an invoice is made of.
QList<SaftDocLine> ReadValuedDocLines(SaftBuild &build, qint64 serie);

// The wait panel's line for the n-th document (1-based): the text moves every tenth document.
void SectionProgress(SaftBuild &build, const QString &word, int n);

// DocumentStatus: status "A" (with its reason) or "N", its date and user, and the source element.
void WriteDocumentStatus(SaftXmlWriter &out, const SaftDoc &doc, const QString &statusElement,
                         const QString &dateElement, const QString &sourceElement, const QString &source);
// Hash and HashControl as the document was signed; "0" and "0" for an imported one.
void WriteHash(SaftXmlWriter &out, const SaftDoc &doc);
// The Currency element of a document in another currency (nothing for euros): the amount in that
// currency and the rate that turns it into euros.
void WriteCurrency(SaftXmlWriter &out, const SaftDoc &doc, Currency amountInCurrency);
// DocumentTotals: TaxPayable, NetTotal and GrossTotal in euros (the document's own, or the given
// net and VAT), and the Currency of a document in another one.
void WriteDocumentTotals(SaftXmlWriter &out, const SaftDoc &doc);
void WriteDocumentTotals(SaftXmlWriter &out, const SaftDoc &doc, Currency net, Currency vat);
// The line description: the first 60 characters, "..." when blank.
QString LineDescription(const QString &text);
// The name of a unit of measure code ("M2" -> "Metros Quadrados").
QString UnitOfMeasureName(const QString &un);

// How a valued line is written by the invoices and the movements of goods. A credit note of the
// 1.01_01 file wraps its reference in a CreditNote element.
enum class SaftLineKind { Invoice, CreditNote, CreditNote101, Delivery, Transport };

// The company's profile ("COMERCIAL" or "RORN"), asked once per section.
QString CompanyProfile(SaftBuild &build);
// What the line valuation needs of the document.
SaftLineDocument LineDocumentOf(const SaftDoc &doc, const QString &profile);

// A line as the file writes it: its valuation, and its amount (A - D) and settlement (D) in euros.
struct SaftLineAmounts
{
    SaftLineValue value;
    Currency amount;
    Currency settlement;
};

// Values the lines of a document and gives each its amounts in euros. The lines then add up to the
// document's net total in euros exactly: what rounding (the global discount spread over the lines,
// prices without VAT, the conversion to euros) leaves over goes to the line of the largest amount,
// and its settlement takes the difference. A transport note's lines carry no value.
QList<SaftLineAmounts> ValueDocumentLines(SaftBuild &build, const SaftDoc &doc, const SaftLineDocument &lineDoc,
                                          const QList<SaftDocLine> &lines);

// Writes a valued line as a Line.
void WriteValuedLine(SaftBuild &build, SaftXmlWriter &out, const SaftDoc &doc, const SaftDocLine &line,
                     const SaftLineAmounts &amounts, int number, SaftLineKind kind);

} // namespace tolmar
