#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tolmar {

// Base of every exception the program raises. The class name is part of the program's output
// (logs, error reports, "ERR:" texts), so each exception reports the name users and logs expect.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString &message() const { return m_message; }
    virtual QString className() const { return QStringLiteral("Exception"); }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace tolmar

// Declares an exception class whose className() is its own name.
#define TOLMAR_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base                                                   \
    {                                                                          \
    public:                                                                    \
        using Base::Base;                                                      \
        QString className() const override { return QStringLiteral(#Name); }   \
    };

namespace tolmar {
// The silent way to refuse: a hook that raises it stops the operation without any message.
TOLMAR_DECLARE_EXCEPTION(EAbort, Exception)
// A refusal: the user's mistake or a rule of the program stops the operation, and nothing has
// changed. It is no fault of the program: the application's error handler shows its message in
// a message box and writes no error report. Unexpected faults keep their own classes.
TOLMAR_DECLARE_EXCEPTION(EKTRefusal, Exception)
} // namespace tolmar
