// The tax authority's QR code of the current document.

#include "fac.h"

#include "atqrcode.h"
#include "countryisomap.h"
#include "empresa.h"
#include "fiscaldoc.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

namespace tolmar {

namespace {

// The first day documents carry the code.
const QDate kFirstQrCodeDate(2020, 12, 30);

} // namespace

// Decides by the date stored in the row with this Serie, so the document need not be the one
// currently open. The first day counts: 30 December 2020 gives true, 29 December 2020 gives false.
bool TFAC::UsesAtQrCode(qint64 document) const
{
    const QVariant date =
        m_td.Company().Database().SelectValue(QStringLiteral("SELECT Data FROM FAC WHERE Serie = ?"), {document});
    return DateFromSql(date) >= kFirstQrCodeDate;
}

std::unique_ptr<TKTATQRCodeGenerator> TFAC::BuildAtQrCode(qint64 document)
{
    // doc refers into held, and both lambdas below capture doc by reference, so held must live
    // until the last field has been read.
    const HeldDocument held(*this, document);
    const TSqlTable &doc = *held;
    auto text = [&doc](const char *name) { return doc.FieldByName(QString::fromLatin1(name))->AsString(); };
    auto amount = [&doc](const char *name) { return doc.FieldByName(QString::fromLatin1(name))->AsCurrency(); };

    auto qr = std::make_unique<TKTATQRCodeGenerator>();
    auto set = [&qr](const char *code, const QString &value) { qr->FieldByCode(QString::fromLatin1(code)).SetString(value); };

    set("A", m_td.Company().EmpresaStore().ReadString(QStringLiteral("nif")));

    set("B", CustomerTaxId(text("CLINIF")));

    // Read apart from the entity table, whose current row belongs to whoever shows it.
    const QVariant country = m_td.Company().Database().SelectValue(
        QStringLiteral("SELECT CodPais FROM ENT WHERE Serie = ?"), {doc.FieldByName(QStringLiteral("Entidade"))->AsInteger()});
    // A missing entity row and a country code without an ISO equivalent both end as an empty
    // string, and field C then falls back to PT.
    const QString iso = country.isValid() ? CountryIsoCode(country.toString()) : QString();
    set("C", iso.isEmpty() ? QStringLiteral("PT") : iso);

    // Field D reports VD as FR, while the identifier below keeps the type as stored: type VD,
    // series A, number 15 gives FR in D and "VD A/15" in G.
    const QString tipo = text("Tipo");
    set("D", tipo == QLatin1String("VD") ? QStringLiteral("FR") : tipo);
    set("E", doc.FieldByName(QStringLiteral("ANULADA"))->AsBoolean() ? QStringLiteral("A") : QStringLiteral("N"));
    set("F", doc.FieldByName(QStringLiteral("Data"))->AsDate().toString(QStringLiteral("yyyyMMdd")));
    const QString id = tipo + QLatin1Char(' ') + text("FACSERIE") + QLatin1Char('/') + text("Numero");
    set("G", id);
    set("H", QStringLiteral("0"));
    set("I1", QStringLiteral("PT"));

    // The amounts the authority reads elsewhere too: in euros, the total the signature covers, and
    // for a receipt the bases and VAT of what it settles.
    const QString currency = text("Moeda");
    const double rate = doc.FieldByName(QStringLiteral("Cambio"))->AsFloat();
    const FiscalAmounts fiscal = FiscalAmountsOf(tipo, amount("Incidencia"), amount("Iva"), amount("Total"), currency, rate);
    const Currency total = FiscalGrossTotal(text("signtext"), id, fiscal.gross);
    qr->ClearFiscalSpaces();
    Currency vat = fiscal.vat;
    // With a total of zero or less no tax line is added: I1 changes from PT to 0, and N keeps the
    // VAT from fiscal.
    if (total <= Currency()) {
        set("I1", QStringLiteral("0"));
    } else if (tipo == QLatin1String("RC")) {
        // A receipt's VAT is summed from its settled lines instead of taken from its own Iva. An
        // invoice line with VAT 23.00 and a credit note with 5.00 leave 18.00 for field N.
        vat = Currency();
        const auto toEuro = [&](Currency a) { return AmountInEuros(a, currency, rate); };
        const qint64 receipt = doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt();
        for (const ReceiptLine &line : ReadReceiptLines(m_td.Company().Database(), receipt, toEuro)) {
            if (!line.settled)
                continue;
            // A credit note the receipt settles lowers what it pays.
            const int sign = line.settled->IsCreditNote() ? -1 : 1;
            qr->AddTax(QStringLiteral("PT"), line.settled->QrRateType(), line.net * sign, line.vat * sign);
            vat += line.vat * sign;
        }
    } else {
        // Zero VAT goes out under the exempt rate ISE, whatever TIPOIVA holds.
        qr->AddTax(QStringLiteral("PT"), fiscal.vat.isZero() ? QStringLiteral("ISE") : text("TIPOIVA"), fiscal.net,
                   fiscal.vat);
    }
    // Has to follow the last AddTax, closing what ClearFiscalSpaces began before the first one.
    qr->ApplyFiscalSpaces();

    qr->FieldByCode(QStringLiteral("N")).SetCurrency(vat);
    qr->FieldByCode(QStringLiteral("O")).SetCurrency(total);
    set("Q", SignatureExtract(text("signature")));
    set("R", Installation::Current().CertificateNumber());

    // Errors are logged and the generator is still returned, so the caller gets a code even when
    // validation complains.
    const QString errors = qr->Validate();
    LogObject(this, errors.isEmpty() ? QStringLiteral("getQRCodeGenerator ok")
                                     : QStringLiteral("getQRCodeGenerator errors: ") + errors);
    return qr;
}

QImage TFAC::AtQrCodeBitmap(qint64 document)
{
    const std::unique_ptr<TKTATQRCodeGenerator> qr = BuildAtQrCode(document);
    const QString text = qr->BuildText();
    // Logged before encoding, so the log holds the input if EncodeQrLatin1 throws.
    LogObject(this, QStringLiteral("genQRCode generating bitmap of: <") + text + QLatin1Char('>'));
    QImage bitmap = EncodeQrLatin1(text);
    LogObject(this, QStringLiteral("genQRCode generating bitmap: OK ") + QString::number(bitmap.width())
                        + QLatin1Char('x') + QString::number(bitmap.height()));
    return bitmap;
}

} // namespace tolmar
