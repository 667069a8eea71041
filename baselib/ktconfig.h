#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolmar {

// The company part of the per-user store paths ("Brenquista"); assignable, as a unit variable is.
QString &KTConfigCompany();

// The one settings container of the program: an ordered list of "name=value" lines whose names are
// paths with backslashes between the parts ("globals\current"). Typed accessors keep every value
// as text. One object serves three uses:
// - per-user stores (Load/Save), kept as files by UserKeyStore under the store's Name;
// - text-file stores, whose owner loads and saves the whole list (LoadFromFile/SaveToFile);
// - plain in-memory dictionaries, never persisted (the most common use).
// Names are compared without regard to letter case, values keep theirs; the name of a line is
// everything before its first "=", and a line without "=" matches no name. New names are appended.
// Lookups go through a name index, so big in-memory stores stay fast. Not thread-safe, not even for
// reads: a lookup may rebuild the index.
class TKTConfig
{
public:
    explicit TKTConfig(const QString &name = QString());
    // Never saves.
    virtual ~TKTConfig();

    TKTConfig(const TKTConfig &) = delete;
    TKTConfig &operator=(const TKTConfig &) = delete;

    // Per-user store: clears the list, then reads the store's keys recursively, each key's values
    // first ("sub\path\value=text", at the top "value=text"), then its sub keys in registry order.
    // A missing or unreadable store loads nothing.
    virtual void Load();
    // Per-user store: every line's name is split at its last backslash into key path and value name;
    // the key is created and, when the value name is not empty, the value set. Merges into what the
    // store holds and deletes nothing: a line removed from the list comes back on the next Load.
    // Throws ERegistryException naming the first value to store when the store cannot be written;
    // the store is then unchanged (all or nothing).
    virtual void Save();

    const QString &Name() const { return m_name; }
    const QStringList &Items() const { return m_items; }
    void SetItems(const QStringList &items);
    int Count() const { return int(m_items.size()); }
    void Clear();

    // Position of the first line of that name, -1 when absent.
    int IndexOfName(const QString &name) const;

    QString ReadString(const QString &name) const;
    // Appends "name=value" when absent, else replaces the line (with the name as written here);
    // an empty value removes the line.
    void WriteString(const QString &name, const QString &value);

    // Lenient: "12abc" gives 12, "abc" 0, "$1F" 31; never fails.
    int32_t ReadInteger(const QString &name) const;
    void WriteInteger(const QString &name, int32_t value);

    // A missing name is first written as "F". Then true exactly when the value is "T".
    bool ReadBool(const QString &name);
    void WriteBool(const QString &name, bool value);

    // Reads "," as ".", then the longest number at the start of the value; unreadable gives 0.0.
    double ReadFloat(const QString &name) const;
    // Up to 15 significant digits, the user's decimal separator, exponents as "1E15" and "1E-5".
    void WriteFloat(const QString &name, double value);

    // Dates are kept as whole days since 1899-12-30.
    QDate ReadDate(const QString &name) const;
    void WriteDate(const QString &name, const QDate &date);
    void WriteDate(const QString &name, const QDateTime &dateTime); // the time is dropped

    // In-memory stores keep references to objects as numbers: the full 64-bit handle, never cut.
    quintptr ReadObject(const QString &name) const;
    void WriteObject(const QString &name, quintptr handle);
    template <typename T>
    T *ReadObjectAs(const QString &name) const { return reinterpret_cast<T *>(ReadObject(name)); }
    template <typename T>
    void WriteObject(const QString &name, T *object) { WriteObject(name, reinterpret_cast<quintptr>(object)); }
    void WriteObject(const QString &name, std::nullptr_t) { WriteObject(name, quintptr(0)); }

    // Text-file form: the whole list from a file of lines (UTF-8, or Windows-1252 written by older
    // installations). False, and the list unchanged, when the file cannot be read.
    bool LoadFromFile(const QString &path);
    // The whole list to the file as UTF-8 lines ending in CR LF, replacing the file atomically.
    bool SaveToFile(const QString &path) const;

    // The text forms of numbers used by ReadFloat/WriteFloat, with the separator given.
    static double TextToFloat(const QString &text);
    static QString FloatToText(double value, const QString &decimalPoint);

private:
    void EnsureIndex() const;
    qsizetype PositionOfTag(qsizetype tag) const;

    QString m_name;
    QStringList m_items;
    // The name index: case-folded name -> tag of the first line of that name. A tag is the line's
    // position when the index was built (or, for lines appended since, the next free number); lines
    // removed since leave their tags in m_removed, so a removal costs no rebuild and a line's
    // position is its tag less the removed tags below it. Duplicate names (only from lines set by
    // the owner) make a removal rebuild the index, as a later line of the name comes to light.
    mutable QHash<QString, qsizetype> m_index;
    mutable std::vector<qsizetype> m_removed; // sorted
    mutable qsizetype m_nextTag = 0;
    mutable bool m_indexValid = true;
    mutable bool m_duplicates = false;
};

} // namespace tolmar
