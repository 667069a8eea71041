#include "userkeystore.h"

#include "ktconfig.h"
#include "safefiles.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace tolmar {

// Store file format (UTF-8, one entry per line, LF line ends; CR LF and Windows-1252 also read):
//
//   ; Settings store "TOLMAR"            comment: a line starting with ";" or "#"
//   Language=pt                          values of the store's own key come before any key line
//   [forms]                              a key line: the key's path from the store's key, "\" between
//   [forms\Clientes]                     names; every key has its line, also one without values
//   IndexFieldNames=Nome;Codigo          "name=value": a value of the key above; the name ends at the
//                                        first "=", the value is the rest of the line, "=" and "\" included
//
// Keys come parents first, sub keys in registry order; values in the order they were first set.
// In names and values "%" and two hex digits stand for one character. Written so are "%" itself
// (%25), CR (%0D), LF (%0A) and every other control character; in value names also "=" (%3D) and
// a leading "[", ";" or "#" (%5B, %3B, %23), which would otherwise read as a key line or a comment.
// Blank lines and lines that are neither comments, key lines nor values are ignored.

struct KeyTree::Node
{
    QString name;
    QList<QPair<QString, QString>> values;
    QHash<QString, qsizetype> valueIndex; // folded value name -> position in values
    std::map<QString, std::unique_ptr<Node>> children; // folded key name -> key

    const Node *Child(const QString &childName) const
    {
        const auto it = children.find(childName.toCaseFolded());
        return it == children.end() ? nullptr : it->second.get();
    }

    Node *ChildOrCreate(const QString &childName)
    {
        std::unique_ptr<Node> &slot = children[childName.toCaseFolded()];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = childName;
        }
        return slot.get();
    }

    qsizetype IndexOfValue(const QString &valueName) const
    {
        return valueIndex.value(valueName.toCaseFolded(), -1);
    }

    void SetValue(const QString &valueName, const QString &text)
    {
        const QString folded = valueName.toCaseFolded();
        const auto it = valueIndex.constFind(folded);
        if (it != valueIndex.constEnd()) {
            values[it.value()].second = text; // the name keeps the case it was created with
            return;
        }
        valueIndex.insert(folded, values.size());
        values.append(qMakePair(valueName, text));
    }

    void RemoveValueAt(qsizetype i)
    {
        values.removeAt(i);
        valueIndex.clear();
        for (qsizetype j = 0; j < values.size(); ++j)
            valueIndex.insert(values.at(j).first.toCaseFolded(), j);
    }

    QList<const Node *> SortedChildren() const
    {
        QList<const Node *> list;
        list.reserve(qsizetype(children.size()));
        for (const auto &entry : children)
            list.append(entry.second.get());
        std::stable_sort(list.begin(), list.end(),
                         [](const Node *a, const Node *b) { return KeyTree::RegistryLess(a->name, b->name); });
        return list;
    }
};

namespace {

QStringList PathParts(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString Hex2(ushort u)
{
    return QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
}

bool IsControl(ushort u)
{
    return u < 0x20 || u == 0x7F;
}

QString EscapeText(const QString &text, bool valueName)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        const bool escape = IsControl(u) || u == '%' || (valueName && u == '=')
                            || (valueName && i == 0 && (u == '[' || u == ';' || u == '#'));
        if (escape)
            out += Hex2(u);
        else
            out += text.at(i);
    }
    return out;
}

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is: hand-edited files still load.
QString UnescapeText(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const int hi = HexDigit(text.at(i + 1));
            const int lo = HexDigit(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out += QChar(ushort(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

void WriteKey(const KeyTree::Node &node, const QString &path, QString &out)
{
    for (const auto &value : node.values) {
        out += EscapeText(value.first, true);
        out += QLatin1Char('=');
        out += EscapeText(value.second, false);
        out += QLatin1Char('\n');
    }
    for (const KeyTree::Node *child : node.SortedChildren()) {
        const QString childPath = path.isEmpty() ? EscapeText(child->name, false)
                                                 : path + QLatin1Char('\\') + EscapeText(child->name, false);
        out += QLatin1Char('[') + childPath + QLatin1String("]\n");
        WriteKey(*child, childPath, out);
    }
}

QString EncodeFileName(const QString &storeName)
{
    QString out;
    for (const QChar c : storeName) {
        const ushort u = c.unicode();
        if (IsControl(u) || u == '/' || u == '\\' || u == '%')
            out += Hex2(u);
        else
            out += c;
    }
    return out;
}

// An entry of the folder named so whatever its case: the exact name when it exists, else the first
// match in name order, else the name as given.
QString MatchEntry(const QString &folder, const QString &entryName)
{
    const QDir dir(folder);
    if (dir.exists(entryName))
        return entryName;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(entryName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return entryName;
}

} // namespace

KeyTree::KeyTree() : m_root(std::make_unique<Node>()) {}
KeyTree::~KeyTree() = default;
KeyTree::KeyTree(KeyTree &&other) noexcept : m_root(std::move(other.m_root))
{
    other.m_root = std::make_unique<Node>();
}
KeyTree &KeyTree::operator=(KeyTree &&other) noexcept
{
    if (this != &other) {
        m_root = std::move(other.m_root);
        other.m_root = std::make_unique<Node>();
    }
    return *this;
}

void KeyTree::Clear()
{
    m_root = std::make_unique<Node>();
}

bool KeyTree::IsEmpty() const
{
    return m_root->values.isEmpty() && m_root->children.empty();
}

namespace {

const KeyTree::Node *FindKey(const KeyTree::Node *node, const QString &path)
{
    for (const QString &part : PathParts(path)) {
        node = node->Child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

KeyTree::Node *CreateKeyPath(KeyTree::Node *node, const QStringList &parts)
{
    for (const QString &part : parts)
        node = node->ChildOrCreate(part);
    return node;
}

} // namespace

bool KeyTree::HasKey(const QString &path) const
{
    return FindKey(m_root.get(), path) != nullptr;
}

void KeyTree::CreateKey(const QString &path)
{
    CreateKeyPath(m_root.get(), PathParts(path));
}

bool KeyTree::DeleteKey(const QString &path)
{
    QStringList parts = PathParts(path);
    if (parts.isEmpty()) {
        Clear();
        return true;
    }
    const QString last = parts.takeLast();
    Node *parent = const_cast<Node *>(FindKey(m_root.get(), parts.join(QLatin1Char('\\'))));
    return parent && parent->children.erase(last.toCaseFolded()) > 0;
}

QStringList KeyTree::SubKeys(const QString &path) const
{
    QStringList names;
    if (const Node *node = FindKey(m_root.get(), path)) {
        for (const Node *child : node->SortedChildren())
            names.append(child->name);
    }
    return names;
}

QStringList KeyTree::ValueNames(const QString &path) const
{
    QStringList names;
    if (const Node *node = FindKey(m_root.get(), path)) {
        for (const auto &value : node->values)
            names.append(value.first);
    }
    return names;
}

QList<QPair<QString, QString>> KeyTree::Values(const QString &path) const
{
    const Node *node = FindKey(m_root.get(), path);
    return node ? node->values : QList<QPair<QString, QString>>();
}

bool KeyTree::HasValue(const QString &path, const QString &name) const
{
    const Node *node = FindKey(m_root.get(), path);
    return node && node->IndexOfValue(name) >= 0;
}

QString KeyTree::Value(const QString &path, const QString &name) const
{
    const Node *node = FindKey(m_root.get(), path);
    const qsizetype i = node ? node->IndexOfValue(name) : -1;
    return i >= 0 ? node->values.at(i).second : QString();
}

void KeyTree::SetValue(const QString &path, const QString &name, const QString &text)
{
    CreateKeyPath(m_root.get(), PathParts(path))->SetValue(name, text);
}

bool KeyTree::DeleteValue(const QString &path, const QString &name)
{
    Node *node = const_cast<Node *>(FindKey(m_root.get(), path));
    const qsizetype i = node ? node->IndexOfValue(name) : -1;
    if (i < 0)
        return false;
    node->RemoveValueAt(i);
    return true;
}

QString KeyTree::ToText(const QString &title) const
{
    QString out;
    if (!title.isEmpty()) {
        QString line = title;
        for (QChar &c : line) {
            if (IsControl(c.unicode()))
                c = QLatin1Char(' ');
        }
        out += QLatin1String("; ") + line + QLatin1Char('\n');
    }
    WriteKey(*m_root, QString(), out);
    return out;
}

KeyTree KeyTree::FromText(const QString &text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return FromLines(normalized.split(QLatin1Char('\n')));
}

KeyTree KeyTree::FromLines(const QStringList &lines)
{
    KeyTree tree;
    Node *current = tree.m_root.get();
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            QStringList parts = PathParts(line.mid(1, line.size() - 2));
            for (QString &part : parts)
                part = UnescapeText(part);
            current = CreateKeyPath(tree.m_root.get(), parts);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        current->SetValue(UnescapeText(line.left(eq)), UnescapeText(line.mid(eq + 1)));
    }
    return tree;
}

bool KeyTree::RegistryLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a.at(i).toUpper().unicode();
        const char16_t ub = b.at(i).toUpper().unicode();
        if (ua != ub)
            return ua < ub;
    }
    return a.size() < b.size();
}

namespace UserKeyStore {

namespace {

QString BaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString ReadFailure(const QString &path, const QString &why)
{
    return QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString Folder()
{
    const QString base = BaseFolder();
    if (base.isEmpty())
        return QString();
    return base + QLatin1Char('/') + MatchEntry(base, KTConfigCompany());
}

QString FilePath(const QString &storeName)
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + MatchEntry(folder, EncodeFileName(storeName) + QLatin1String(".reg"));
}

bool Load(const QString &storeName, KeyTree &tree)
{
    tree.Clear();
    const QString path = FilePath(storeName);
    QStringList lines;
    if (path.isEmpty() || !ReadTextLines(path, lines))
        return false;
    tree = KeyTree::FromLines(lines);
    return true;
}

void Update(const QString &storeName, const std::function<void(KeyTree &)> &edit, const QString &failureMessage)
{
    const auto fail = [&](const QString &reason) { throw ERegistryException(failureMessage, reason); };

    if (BaseFolder().isEmpty())
        fail(QStringLiteral("the user has no configuration folder"));
    const QString folder = Folder();
    QString folderError;
    if (!MakeOwnerOnlyFolder(folder, &folderError))
        fail(folderError);

    // One lock per store whatever the case its name is written in, so that two programs never
    // create two files for one store.
    QLockFile lock(folder + QLatin1Char('/') + EncodeFileName(storeName).toCaseFolded() + QLatin1String(".reg.lock"));
    if (!lock.tryLock(10000))
        fail(QStringLiteral("the store is locked by another program"));

    const QString path = FilePath(storeName);
    const QFileInfo info(path);
    QByteArray oldBytes;
    KeyTree tree;
    if (info.exists()) {
        // Never overwrite what we could not read: the values of other programs would be lost.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(ReadFailure(path, file.errorString()));
        oldBytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            fail(ReadFailure(path, file.errorString()));
        tree = KeyTree::FromText(DecodeLegacyText(oldBytes));
    }

    edit(tree);

    const QByteArray newBytes = tree.ToText(QStringLiteral("Settings store \"%1\"").arg(storeName)).toUtf8();
    if (info.exists() && newBytes == oldBytes)
        return;
    // Settings are the user's own business, as registry keys are: the file is owner-only.
    QString error;
    if (!ReplaceFileDurably(path, newBytes, &error))
        fail(error);
}

} // namespace UserKeyStore

} // namespace tolmar
