// The failure types of the application: every failure is an exception of one of these.
#pragma once

#include <QString>
#include <stdexcept>

namespace orvane {

// Base of our exceptions: carries the Japanese message as a QString as well.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A value that a rule refuses (a bad date, an unknown mode).
class ValueError : public Error
{
public:
    using Error::Error;
};

// A database failure that is not SQLite's own exception.
class DatabaseError : public Error
{
public:
    using Error::Error;
};

// A backup that cannot be restored; nothing was changed.
class RestoreError : public Error
{
public:
    using Error::Error;
};

// A failed update step; kind tells which ("network", "verify", "download", ...).
class UpdateError : public Error
{
public:
    UpdateError(const QString &kind, const QString &message)
        : Error(message)
        , m_kind(kind)
    {}
    const QString &kind() const { return m_kind; }

private:
    QString m_kind;
};

// The text a failure shows the user: our own message; for a database failure that a full or
// read-only data folder is behind, which folder and why; else what the library said.
QString error_message(const std::exception &e);

} // namespace orvane
