/*
 * Holds settings as an ordered list of "name=value" lines and converts typed values to and from
 * their text. The typed accessors all end in ReadString and WriteString, which find their line
 * through IndexOfName. That lookup rebuilds a stale index and turns a stored tag into the present
 * position, while WriteString patches the index in step with the list. Load and Save translate
 * between the flat list and the key tree of UserKeyStore. Number parsing is done by hand so that
 * trailing text, either decimal sign and out-of-range values all give a defined result.
 */
#include "ktconfig.h"

#include "ktdates.h"
#include "ktstrings.h"
#include "textcodec.h"
#include "userkeystore.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolmar {

QString &KTConfigCompany()
{
    static QString company = QStringLiteral("Brenquista");
    return company;
}

namespace {

QString LineName(const QString &line, qsizetype eq)
{
    return line.left(eq);
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TKTConfig::TKTConfig(const QString &name) : m_name(name) {}

TKTConfig::~TKTConfig() = default;

void TKTConfig::SetItems(const QStringList &items)
{
    m_items = items;
    // The rebuild waits for the next lookup, so setting a list that is only saved again costs no
    // indexing.
    m_indexValid = false;
}

void TKTConfig::Clear()
{
    m_items.clear();
    m_index.clear();
    m_removed.clear();
    m_nextTag = 0;
    m_duplicates = false;
    // An empty index is the right one for an empty list, so no rebuild is needed.
    m_indexValid = true;
}

void TKTConfig::EnsureIndex() const
{
    if (m_indexValid)
        return;
    m_index.clear();
    m_index.reserve(m_items.size());
    m_removed.clear();
    m_duplicates = false;
    // Lines get their positions as tags, and the next appended line continues the count. Lines
    // without "=" use up a tag too, or the later ones would be off by one.
    m_nextTag = m_items.size();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &line = m_items.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = LineName(line, eq).toCaseFolded();
        if (m_index.contains(key)) // the first line of a name wins
            m_duplicates = true;
        else
            m_index.insert(key, i);
    }
    m_indexValid = true;
}

// With lines tagged 0 to 3 and tag 1 removed, tag 3 has one removed tag below it and stands at
// position 2, while tag 0 stays at 0. The binary search needs m_removed sorted.
qsizetype TKTConfig::PositionOfTag(qsizetype tag) const
{
    return tag - (std::lower_bound(m_removed.begin(), m_removed.end(), tag) - m_removed.begin());
}

int TKTConfig::IndexOfName(const QString &name) const
{
    EnsureIndex();
    const auto it = m_index.constFind(name.toCaseFolded());
    return it == m_index.constEnd() ? -1 : int(PositionOfTag(it.value()));
}

QString TKTConfig::ReadString(const QString &name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return QString();
    const QString &line = m_items.at(i);
    // Cuts at the first "=", so the line "a=b=c" gives "b=c". An absent name and an empty value
    // look alike to the caller.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TKTConfig::WriteString(const QString &name, const QString &value)
{
    // Also brings the index up to date, even when the name is absent; the changes to it below
    // depend on that.
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i < 0)
            return;
        m_items.removeAt(i);
        // The index knows only the first line of a name, so after its removal a second one can be
        // found only by a full rescan.
        if (m_duplicates) {
            m_indexValid = false;
        } else {
            const QString key = name.toCaseFolded();
            const qsizetype tag = m_index.take(key);
            // Inserted at its sorted place, as PositionOfTag requires.
            m_removed.insert(std::upper_bound(m_removed.begin(), m_removed.end(), tag), tag);
        }
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0) {
        // The new name differs at most in letter case, so its folded key and tag stay right and
        // the index needs no change.
        m_items[i] = line;
        return;
    }
    // A name holding "=" never matches itself; its line is indexed under the part before the "=".
    const QString key = LineName(line, line.indexOf(QLatin1Char('='))).toCaseFolded();
    // For name "a=b" and value "c" the line is "a=b=c" and the key "a". If "a" is already indexed,
    // the earlier line keeps the entry.
    if (m_index.contains(key))
        m_duplicates = true;
    else
        m_index.insert(key, m_nextTag);
    // Counts up even when no key was inserted, because the line takes a position either way.
    ++m_nextTag;
    m_items.append(line);
}

int32_t TKTConfig::ReadInteger(const QString &name) const
{
    return StrToIntLenient(ReadString(name));
}

void TKTConfig::WriteInteger(const QString &name, int32_t value)
{
    WriteString(name, QString::number(value));
}

// Not const, since a missing name is added to the list. The comparison is exact: "t" or "1" reads
// as false.
bool TKTConfig::ReadBool(const QString &name)
{
    if (IndexOfName(name) < 0)
        WriteString(name, QStringLiteral("F"));
    return ReadString(name) == QLatin1String("T");
}

void TKTConfig::WriteBool(const QString &name, bool value)
{
    WriteString(name, value ? QStringLiteral("T") : QStringLiteral("F"));
}

double TKTConfig::ReadFloat(const QString &name) const
{
    return TextToFloat(ReadString(name));
}

void TKTConfig::WriteFloat(const QString &name, double value)
{
    WriteString(name, FloatToText(value, QLocale::system().decimalPoint()));
}

QDate TKTConfig::ReadDate(const QString &name) const
{
    return DayNumberToDate(ReadInteger(name));
}

void TKTConfig::WriteDate(const QString &name, const QDate &date)
{
    WriteInteger(name, DateToDayNumber(date));
}

void TKTConfig::WriteDate(const QString &name, const QDateTime &dateTime)
{
    WriteDate(name, dateTime.date());
}

quintptr TKTConfig::ReadObject(const QString &name) const
{
    return quintptr(StrToInt64Lenient(ReadString(name)));
}

void TKTConfig::WriteObject(const QString &name, quintptr handle)
{
    // Passes through a signed number, so a handle with its top bit set is written as negative; the
    // cast in ReadObject restores the same bits.
    WriteString(name, QString::number(qint64(handle)));
}

bool TKTConfig::LoadFromFile(const QString &path)
{
    QStringList lines;
    if (!ReadTextLines(path, lines))
        return false;
    SetItems(lines);
    return true;
}

bool TKTConfig::SaveToFile(const QString &path) const
{
    return WriteTextLines(path, m_items);
}

namespace {

// Walks the tree depth first, carrying the path as prefix: value "current" in key "globals"
// becomes "globals\current=...". Top-level values get no prefix.
void AppendKey(const KeyTree &tree, const QString &subPath, QStringList &items)
{
    const QString prefix = subPath.isEmpty() ? QString() : subPath + QLatin1Char('\\');
    for (const auto &value : tree.Values(subPath))
        items.append(prefix + value.first + QLatin1Char('=') + value.second);
    for (const QString &key : tree.SubKeys(subPath))
        AppendKey(tree, prefix + key, items);
}

} // namespace

void TKTConfig::Load()
{
    Clear();
    KeyTree tree;
    UserKeyStore::Load(m_name, tree);
    QStringList items;
    AppendKey(tree, QString(), items);
    SetItems(items);
}

void TKTConfig::Save()
{
    // The first value to store: the one the failure names, since nothing is stored from it on.
    QString firstValue;
    for (const QString &line : std::as_const(m_items)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = LineName(line, eq);
        const QString valueName = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        if (!valueName.isEmpty()) {
            firstValue = valueName;
            break;
        }
    }
    if (firstValue.isEmpty())
        return; // only keys to create, nothing to store: keys alone hold no setting

    // Applied to the tree that Update supplies: the line "a\b\c=1" creates key "a\b" and sets its
    // value "c" to "1". A name ending in a backslash creates the key only.
    const auto edit = [this](KeyTree &tree) {
        for (const QString &line : std::as_const(m_items)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString name = LineName(line, eq);
            const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
            const QString keyPath = slash < 0 ? QString() : name.left(slash);
            const QString valueName = name.mid(slash + 1);
            tree.CreateKey(keyPath);
            if (!valueName.isEmpty())
                tree.SetValue(keyPath, valueName, line.mid(eq + 1));
        }
    };
    UserKeyStore::Update(m_name, edit, QStringLiteral("Failed to set data for '%1'").arg(firstValue));
}

double TKTConfig::TextToFloat(const QString &value)
{
    QString text = value;
    // Every comma is replaced, and reading stops at the second point: "1,234.5" becomes "1.234.5"
    // and gives 1.234.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    // The sign is kept apart from the digits because from_chars accepts no leading "+".
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype intStart = i;
    while (i < n && IsDigit(text.at(i)))
        ++i;
    const qsizetype intEnd = i;
    qsizetype fracStart = i;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        fracStart = ++i;
        while (i < n && IsDigit(text.at(i)))
            ++i;
    }
    const qsizetype fracEnd = i;
    if (intEnd == intStart && fracEnd == fracStart)
        return 0.0; // no digit: unreadable
    // An exponent counts only when it has digits ("5e" reads as 5).
    qsizetype expStart = -1;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // Looks ahead with j and moves i only once a digit is found, so "5e+" still ends after the
        // 5.
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            ++j;
        if (j < n && IsDigit(text.at(j))) {
            expStart = i + 1;
            while (j < n && IsDigit(text.at(j)))
                ++j;
            i = j;
        }
    }

    const QByteArray number = text.mid(intStart, i - intStart).toLatin1();
    double result = 0.0;
    const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), result);
    Q_UNUSED(end);
    // This error does not tell too big from too small, so the decimal position of the first
    // significant digit plus the exponent decides. "1e400" gives 1 + 400, hence infinity;
    // "0.001e-400" gives -2 - 400, hence zero.
    if (error == std::errc::result_out_of_range) {
        // Out of the double's range: infinity when too big, zero when too small.
        qsizetype magnitude = 0; // decimal position of the first significant digit
        qsizetype k = intStart;
        while (k < intEnd && text.at(k) == QLatin1Char('0'))
            ++k;
        if (k < intEnd) {
            magnitude = intEnd - k;
        } else {
            k = fracStart;
            while (k < fracEnd && text.at(k) == QLatin1Char('0'))
                ++k;
            magnitude = -(k - fracStart);
        }
        const qint64 exponent = expStart < 0 ? 0 : StrToInt64Lenient(text.mid(expStart, i - expStart));
        // Added as doubles, since the sum of two 64-bit numbers could overflow.
        result = double(magnitude) + double(exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        result = 0.0;
    }
    return negative ? -result : result;
}

QString TKTConfig::FloatToText(double value, const QString &decimalPoint)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0"
    // 'g' with 15 digits switches to an exponent exactly where the general format does: from
    // 1E15 up and below 0.0001. Exponents are written "E15" and "E-5", without "+" and zeros.
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Converting to a number drops the "+" and leading zeros: "1e+15" becomes "1E15" and
        // "1e-05" becomes "1E-5".
        const int exponent = text.mid(e + 1).toInt();
        text = text.left(e) + QLatin1Char('E') + QString::number(exponent);
    }
    // QString::number writes a point whatever the locale, so the wanted separator is put in last.
    text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

} // namespace tolmar
