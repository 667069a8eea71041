#pragma once

#include <QString>

namespace tolmar {

// An exclusive lock on a file (flock), held while the object holds it. The kernel drops it when
// the holder ends, however it ends, so a killed program never leaves a folder locked. The file is
// created owner-only when missing and stays in place: removing it would let a late comer lock a
// new file while another still holds the old one.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock without waiting; false when another holder has it (another program, or another
    // lock object of this one). Throws when the file cannot be created or the lock cannot be asked.
    bool TryAcquire(const QString &path);
    // Waits until the lock is free and takes it. Throws when the file cannot be created or locked.
    void Acquire(const QString &path);
    void Release();
    bool Held() const { return m_fd >= 0; }
    const QString &Path() const { return m_path; }

    // Whether nobody holds the file's lock now (a missing file is free).
    static bool IsFree(const QString &path);

private:
    int Open(const QString &path);

    int m_fd = -1;
    QString m_path;
};

} // namespace tolmar
