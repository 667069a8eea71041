#pragma once

#include <QString>

namespace tolmar {

// A file being written: owner-only, created new, flushed to disk before it counts as written.
class NewFile
{
public:
    // Creates the file (and its folder); throws when it exists or cannot be made.
    explicit NewFile(const QString &path);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void Write(const char *data, qint64 size);
    // Flushes and closes; throws when the bytes may not be on disk.
    void Finish();

private:
    QString m_path;
    int m_fd = -1;
};

// Copies a file to a new owner-only file, flushed to disk.
void CopyFileDurably(const QString &from, const QString &to);
// fsync(2) of a file written by someone else; throws on failure.
void SyncFileToDisk(const QString &path);

} // namespace tolmar
