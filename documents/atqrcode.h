#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace tolmar {

// A value that the tax authority's QR code cannot hold, or a field or region it does not have.
TOLMAR_DECLARE_EXCEPTION(EKTATQRCodeError, Exception)

// One field of the QR code: a text ("string") or an amount ("currency") under a letter code.
class TKTATQRCodeField
{
public:
    TKTATQRCodeField(const QString &code, const QString &description, const QString &dataType, int maxLength,
                     bool required);

    const QString &Code() const { return m_code; }
    const QString &Description() const { return m_description; }
    const QString &DataType() const { return m_dataType; }
    int MaxLength() const { return m_maxLength; }
    bool Required() const { return m_required; }
    bool IsCurrency() const { return m_dataType == QLatin1String("currency"); }

    // Raises when the text is longer than the field allows or holds the item separator "*".
    void SetString(const QString &text);
    const QString &AsString() const { return m_text; }
    // Amounts are taken as they are.
    void SetCurrency(Currency value) { m_amount = value; }
    Currency AsCurrency() const { return m_amount; }

    // An empty text, or an amount of 0.
    bool IsEmpty() const;
    // The value as the QR text writes it: the text unchanged, an amount with two decimals and ".".
    QString ValueText() const;

private:
    QString m_code;
    QString m_description;
    QString m_dataType;
    int m_maxLength = 0;
    bool m_required = false;
    QString m_text;
    Currency m_amount;
};

// The VAT totals of one fiscal region, under the letter (I, J or K) of the fields they go to.
struct TKTATQRCodeEspacoFiscal
{
    QString region;
    QChar letter;
    Currency exemptBase;
    Currency reducedBase;
    Currency reducedVat;
    Currency intermediateBase;
    Currency intermediateVat;
    Currency normalBase;
    Currency normalVat;
};

// The builder of the QR code that documents print: the forty fields of the code in their order,
// the VAT totals grouped by fiscal region, the check of the required fields, the text of the code
// and its picture.
class TKTATQRCodeGenerator
{
public:
    // Defines the forty fields, all empty.
    TKTATQRCodeGenerator();
    ~TKTATQRCodeGenerator();
    TKTATQRCodeGenerator(const TKTATQRCodeGenerator &) = delete;
    TKTATQRCodeGenerator &operator=(const TKTATQRCodeGenerator &) = delete;

    // Raises on a code already defined or a data type other than "string" and "currency".
    void AddField(const QString &code, const QString &description, bool required, int maxLength,
                  const QString &dataType);
    // Raises when no field has the code.
    TKTATQRCodeField &FieldByCode(const QString &code);
    TKTATQRCodeField &FieldByIndex(int index) { return *m_fields.at(size_t(index)); }
    int FieldCount() const { return int(m_fields.size()); }

    // Adds a base and its VAT to the region's totals by rate type: "ISE" (the base only), "RED",
    // "INT", "NOR"; any other type adds nothing. A fourth region raises.
    void AddTax(const QString &region, const QString &rateType, Currency base, Currency vat);
    // Copies every region's totals into its letter's fields.
    void ApplyFiscalSpaces();
    void ClearFiscalSpaces();
    const std::vector<TKTATQRCodeEspacoFiscal> &FiscalSpaces() const { return m_spaces; }

    // One entry per required text left empty; empty when the code is complete.
    QString Validate() const;
    // The text the code carries: "code:value" of every field that is required or filled, joined
    // by "*".
    QString BuildText() const;
    // The code of BuildText, one pixel per module (black dark, white light), no quiet zone.
    QImage GetBitmap() const;

private:
    std::vector<std::unique_ptr<TKTATQRCodeField>> m_fields;
    QHash<QString, int> m_byCode;
    std::vector<TKTATQRCodeEspacoFiscal> m_spaces;
    QChar m_nextLetter = QLatin1Char('I');
};

// The four characters of a document's signature that its printed forms show: the 1st, 11th, 21st
// and 31st (fewer when the signature is shorter).
QString SignatureExtract(const QString &signature);

// The QR code of a text as ISO-8859-1 bytes: byte mode, error correction level L, the smallest
// version, one pixel per module and no quiet zone. Raises when the text does not fit a code.
QImage EncodeQrLatin1(const QString &text);

} // namespace tolmar
