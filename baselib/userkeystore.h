#pragma once

#include "ktexception.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace tolmar {

// Raised when a store cannot be written. The message names the value that could not be set,
// as the Windows registry API reports it; reason() says what went wrong with the file.
class ERegistryException : public Exception
{
public:
    explicit ERegistryException(QString message, QString reason = QString())
        : Exception(std::move(message)), m_reason(std::move(reason)) {}
    QString className() const override { return QStringLiteral("ERegistryException"); }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A tree of keys holding named text values: what the Windows registry keeps for one user, in memory.
// It keeps the registry's rules, on which the settings stores rely:
// - key and value names are compared without regard to letter case; a name keeps the case it was
//   first created with, even when later written with another case;
// - a key's values stay in the order they were first set;
// - sub keys are listed in the registry's order: compared code unit by code unit in upper case.
// A key path is a list of key names separated by backslashes, relative to the tree's root; empty
// parts are ignored ("a\\b" and "\a\b\" are "a\b"), and "" is the root itself.
class KeyTree
{
public:
    KeyTree();
    ~KeyTree();
    KeyTree(KeyTree &&) noexcept;
    KeyTree &operator=(KeyTree &&) noexcept;
    KeyTree(const KeyTree &) = delete;
    KeyTree &operator=(const KeyTree &) = delete;

    void Clear();
    bool IsEmpty() const;

    bool HasKey(const QString &path) const;
    void CreateKey(const QString &path);
    // Removes the key with everything below it; the root cannot be removed (it is emptied instead).
    bool DeleteKey(const QString &path);
    // Names as stored, in registry order; nothing when the key does not exist.
    QStringList SubKeys(const QString &path) const;

    // Value names as stored, in the order they were first set.
    QStringList ValueNames(const QString &path) const;
    QList<QPair<QString, QString>> Values(const QString &path) const;
    bool HasValue(const QString &path, const QString &name) const;
    QString Value(const QString &path, const QString &name) const;
    // Creates the key when missing.
    void SetValue(const QString &path, const QString &name, const QString &text);
    bool DeleteValue(const QString &path, const QString &name);

    // The text form of the store files; see ToText in the source for the format.
    QString ToText(const QString &title = QString()) const;
    static KeyTree FromText(const QString &text);
    static KeyTree FromLines(const QStringList &lines);

    // Compares the names of two keys the way the registry orders them.
    static bool RegistryLess(const QString &a, const QString &b);

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// The per-user stores, one file per store: <user config folder>/<KTConfigCompany>/<store>.reg.
// Folder and file names are matched without regard to letter case, as registry key names are.
namespace UserKeyStore {

// The folder of the stores (an existing folder whatever its case, else the company name as is).
QString Folder();

// The store's file: an existing file whose name matches whatever its case, else the name as given.
// Characters a file name cannot hold ("/", "\", "%", control characters) are written as %XX.
QString FilePath(const QString &storeName);

// Reads a store. A missing or unreadable file gives an empty tree and false.
bool Load(const QString &storeName, KeyTree &tree);

// Read-modify-write of a store, safe against other programs doing the same: under a lock file,
// reads the store's current file, lets edit change the tree and replaces the file atomically.
// The file is not rewritten when the edit changed nothing. Throws ERegistryException (whose
// message is failureMessage) when the folder, the lock or the file cannot be had or written; the
// store is then left as it was. An existing file that cannot be read is never overwritten.
void Update(const QString &storeName, const std::function<void(KeyTree &)> &edit, const QString &failureMessage);

} // namespace UserKeyStore

} // namespace tolmar
