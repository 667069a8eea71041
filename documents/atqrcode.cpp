/*
 * Builds the text and the picture of the QR code printed on documents. The generator's constructor
 * lays out the fields, and their order there is the order of the text. Single fields are filled
 * through FieldByCode and VAT is gathered with AddTax; those totals reach the fields only when
 * ApplyFiscalSpaces runs, so it has to come before Validate, BuildText or GetBitmap. Validate only
 * reports: the text can be built without it. GetBitmap hands the text to EncodeQrLatin1, which can
 * also be called on its own.
 */
#include "atqrcode.h"

#include "ktnumbers.h"

#include <qrencode.h>

namespace tolmar {

namespace {

const QString kString = QStringLiteral("string");
const QString kCurrency = QStringLiteral("currency");

struct FieldDefinition
{
    const char *code;
    const char *description; // UTF-8
    // A reference, not a copy: the rows bind to kString or kCurrency, which outlive the tables in
    // the constructor.
    const QString &type;
    int maxLength;
    bool required;
};

// The three fiscal regions share the descriptions of their eight fields.
const char *const kSpaceDescriptions[8] = {
    "Espaço fiscal",
    "Base tributável isenta de IVA",
    "Base tributável de IVA à taxa reduzida",
    "Total de IVA à taxa reduzida",
    "Base tributável de IVA à taxa intermédia",
    "Total de IVA à taxa intermédia",
    "Base tributável de IVA à taxa normal",
    "Total de IVA à taxa normal",
};

// "1234.50": two decimals, "." and no grouping, whatever the locale.
QString TwoDecimals(Currency amount)
{
    const int64_t cents = RoundMoney(amount).raw() / (Currency::kScale / 100);
    // The sign is taken off before the division, since -5 cents / 100 is 0 and would lose it:
    // magnitude 5 gives "0.05", then "-0.05". Negating as unsigned also holds for the most
    // negative value.
    const uint64_t magnitude = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    QString text = QString::number(magnitude / 100) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return cents < 0 ? QLatin1Char('-') + text : text;
}

} // namespace

TKTATQRCodeField::TKTATQRCodeField(const QString &code, const QString &description, const QString &dataType,
                                   int maxLength, bool required)
    : m_code(code), m_description(description), m_dataType(dataType), m_maxLength(maxLength), m_required(required)
{
}

void TKTATQRCodeField::SetString(const QString &text)
{
    // Both checks come before the assignment, so a refused text leaves the field's earlier value
    // in place.
    if (text.size() > m_maxLength)
        throw EKTATQRCodeError(QStringLiteral("O tamanho máximo do campo [") + m_code + QStringLiteral("] (")
                               + m_description + QStringLiteral(") é ") + QString::number(m_maxLength)
                               + QStringLiteral(" [") + text + QLatin1Char(']'));
    // "*" separates the items of the code's text.
    if (text.contains(QLatin1Char('*')))
        throw EKTATQRCodeError(QStringLiteral("O campo [") + m_code + QStringLiteral("] (") + m_description
                               + QStringLiteral(") não pode conter asteriscos."));
    m_text = text;
}

bool TKTATQRCodeField::IsEmpty() const
{
    // The exact amount is tested, not the rounded one that ValueText writes.
    return IsCurrency() ? m_amount.isZero() : m_text.isEmpty();
}

QString TKTATQRCodeField::ValueText() const
{
    return IsCurrency() ? TwoDecimals(m_amount) : m_text;
}

TKTATQRCodeGenerator::TKTATQRCodeGenerator()
{
    // Codes are plain ASCII, while descriptions carry accents and must be read as UTF-8.
    auto add = [this](const char *code, const char *description, bool required, int maxLength, const QString &type) {
        AddField(QString::fromLatin1(code), QString::fromUtf8(description), required, maxLength, type);
    };
    const FieldDefinition head[] = {
        {"A", "NIF do emitente", kString, 9, true},
        {"B", "NIF do adquirente", kString, 30, true},
        {"C", "País do adquirente", kString, 12, true},
        {"D", "Tipo de documento", kString, 2, true},
        {"E", "Estado do documento", kString, 1, true},
        {"F", "Data do documento", kString, 8, true},
        {"G", "Identificação única do documento", kString, 60, true},
        {"H", "ATCUD", kString, 70, true},
    };
    for (const FieldDefinition &f : head)
        add(f.code, f.description, f.required, f.maxLength, f.type);
    // I1 is the one required field of the regions: every code names at least its first region.
    for (const char letter : {'I', 'J', 'K'}) {
        for (int n = 1; n <= 8; ++n) {
            // Field 1 of a region is its name, a text of up to 5 characters; 2 to 8 are amounts.
            // For 'J' and n = 3 this defines "J3" with kSpaceDescriptions[2], the reduced rate
            // base.
            const QString code = QLatin1Char(letter) + QString::number(n);
            AddField(code, QString::fromUtf8(kSpaceDescriptions[n - 1]), letter == 'I' && n == 1, n == 1 ? 5 : 16,
                     n == 1 ? kString : kCurrency);
        }
    }
    // N and O are required amounts, so BuildText writes them even at 0, as "0.00"; the optional
    // ones are left out at 0.
    const FieldDefinition tail[] = {
        {"L", "Não sujeito / não tributável em IVA / outras situações", kCurrency, 16, false},
        {"M", "Imposto do Selo", kCurrency, 16, false},
        {"N", "Total de impostos", kCurrency, 16, true},
        {"O", "Total do documento com impostos", kCurrency, 16, true},
        {"P", "Retenções na fonte", kCurrency, 16, false},
        {"Q", "4 carateres do Hash", kString, 4, false},
        {"R", "Nº do certificado", kString, 4, false},
        {"S", "Outras informações", kString, 65, false},
    };
    for (const FieldDefinition &f : tail)
        add(f.code, f.description, f.required, f.maxLength, f.type);
}

TKTATQRCodeGenerator::~TKTATQRCodeGenerator() = default;

void TKTATQRCodeGenerator::AddField(const QString &code, const QString &description, bool required, int maxLength,
                                   const QString &dataType)
{
    if (m_byCode.contains(code))
        throw EKTATQRCodeError(QStringLiteral("Campo duplicado: ") + code);
    if (dataType != kString && dataType != kCurrency)
        throw EKTATQRCodeError(QStringLiteral("tipo de dados inválido: [") + dataType + QLatin1Char(']'));
    // The index is the size before the push, so the insert has to precede push_back. The fields
    // sit behind unique_ptr, so references from FieldByCode stay valid when the vector grows.
    m_byCode.insert(code, int(m_fields.size()));
    m_fields.push_back(std::make_unique<TKTATQRCodeField>(code, description, dataType, maxLength, required));
}

TKTATQRCodeField &TKTATQRCodeGenerator::FieldByCode(const QString &code)
{
    const auto it = m_byCode.constFind(code);
    if (it == m_byCode.cend())
        throw EKTATQRCodeError(QStringLiteral("Campo não encontrado [") + code + QLatin1Char(']'));
    return *m_fields[size_t(*it)];
}

void TKTATQRCodeGenerator::AddTax(const QString &region, const QString &rateType, Currency base, Currency vat)
{
    TKTATQRCodeEspacoFiscal *space = nullptr;
    for (TKTATQRCodeEspacoFiscal &s : m_spaces)
        if (s.region == region)
            space = &s;
    if (!space) {
        // The limit keeps the letters within I, J and K, the only ones the constructor defines
        // region fields for.
        if (m_spaces.size() >= 3)
            throw EKTATQRCodeError(QStringLiteral("Só são permitidos no máximo 3 espaços fiscais"));
        TKTATQRCodeEspacoFiscal created;
        created.region = region;
        created.letter = m_nextLetter;
        m_nextLetter = QChar(m_nextLetter.unicode() + 1);
        m_spaces.push_back(created);
        // Taken after push_back, which may move the elements; the pointer is used for the sums
        // below.
        space = &m_spaces.back();
    }
    // By now the region holds a letter, even if the rate type matches none of these and nothing is
    // added.
    if (rateType == QLatin1String("ISE")) {
        space->exemptBase += base;
    } else if (rateType == QLatin1String("RED")) {
        space->reducedBase += base;
        space->reducedVat += vat;
    } else if (rateType == QLatin1String("INT")) {
        space->intermediateBase += base;
        space->intermediateVat += vat;
    } else if (rateType == QLatin1String("NOR")) {
        space->normalBase += base;
        space->normalVat += vat;
    }
}

void TKTATQRCodeGenerator::ApplyFiscalSpaces()
{
    // Values are set, not added, so a second call after more AddTax calls gives the right totals.
    // A region name longer than 5 characters raises here, not in AddTax.
    for (const TKTATQRCodeEspacoFiscal &s : m_spaces) {
        const QString letter(s.letter);
        FieldByCode(letter + QLatin1Char('1')).SetString(s.region);
        // The order must match kSpaceDescriptions from its second entry on: amounts[2], the
        // reduced rate VAT, goes to field 2 + 2, "I4" for the first region.
        const Currency amounts[7] = {s.exemptBase,       s.reducedBase,     s.reducedVat, s.intermediateBase,
                                     s.intermediateVat, s.normalBase,      s.normalVat};
        for (int n = 0; n < 7; ++n)
            FieldByCode(letter + QString::number(n + 2)).SetCurrency(amounts[n]);
    }
}

void TKTATQRCodeGenerator::ClearFiscalSpaces()
{
    m_spaces.clear();
    // The letter restarts with the list; after three regions it stands at 'L', which has no region
    // fields. Fields that are already filled are not touched.
    m_nextLetter = QLatin1Char('I');
}

QString TKTATQRCodeGenerator::Validate() const
{
    QString errors;
    for (const auto &f : m_fields) {
        // Required amounts are not reported, because 0 is a valid amount and cannot be told from
        // one never set.
        if (f->Required() && !f->IsCurrency() && f->IsEmpty())
            errors += QLatin1Char('[') + f->Code() + QLatin1Char(':') + f->Description()
                      + QStringLiteral("]: Campo obrigatório; \n\r");
    }
    return errors;
}

QString TKTATQRCodeGenerator::BuildText() const
{
    QStringList items;
    for (const auto &f : m_fields) {
        // A required text left empty still appears, as its code and a bare colon, for example
        // "B:".
        if (f->Required() || !f->IsEmpty())
            items << f->Code() + QLatin1Char(':') + f->ValueText();
    }
    return items.join(QLatin1Char('*'));
}

QImage TKTATQRCodeGenerator::GetBitmap() const
{
    return EncodeQrLatin1(BuildText());
}

QString SignatureExtract(const QString &signature)
{
    QString extract;
    // The length test guards at(), which must not be called past the end: a signature of 12
    // characters gives two, an empty one none.
    for (const qsizetype position : {0, 10, 20, 30})
        if (position < signature.size())
            extract += signature.at(position);
    return extract;
}

QImage EncodeQrLatin1(const QString &text)
{
    // Kept in a variable because the encoder reads through a pointer into it.
    const QByteArray bytes = text.toLatin1();
    // Version 0 lets the encoder pick the smallest that holds the data; byte mode carries
    // ISO-8859-1, the code's default character set, so no ECI header is written.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_L);
    if (!code)
        throw EKTATQRCodeError(QStringLiteral("Não foi possível gerar o código QR [") + text + QLatin1Char(']'));
    // The symbol is square, so width is also its number of rows.
    const int width = code->width;
    QImage image(width, width, QImage::Format_Mono);
    // The pixel values written below are indexes into this table: 0 is a light module, 1 a dark
    // one.
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, code->data[y * width + x] & 1);
    // The encoder's result belongs to the caller; the image holds its own pixels by now.
    QRcode_free(code);
    return image;
}

} // namespace tolmar
