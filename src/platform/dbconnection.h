#pragma once

#include <QString>
#include <QSqlDatabase>
#include <functional>
#include <memory>

class ReplyWatch;

// A named database connection with the framework's Connected switch: setting it true on a
// closed connection fires beforeConnect (which supplies the connection string), opens, then
// fires afterConnect; on an open connection it does nothing. A failed open, or an
// afterConnect that throws, leaves it closed and throws Exception.
//
// Connection strings: "sqlite:PATH", "postgresql://user:password@host:port/dbname[?options]",
// "odbc:DSN=...". In the PostgreSQL form the last "@" ends the user part, so a password may
// hold "@" as typed; an "@" in an option value is written "%40". "%XX" escapes are decoded
// ("%25" for a "%" itself).
class DbConnection
{
public:
    explicit DbConnection(const QString &connectionName);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    QString connectionName() const { return m_name; }
    QString ConnectionString;
    std::function<void(DbConnection &)> BeforeConnect;
    std::function<void(DbConnection &)> AfterConnect;

    bool Connected() const;
    void setConnected(bool on);

    QSqlDatabase database() const; // the Qt connection (valid once connected)

    // A PostgreSQL session whose request has gone unanswered for msec is cut (replywatch.h):
    // the waiting call fails and the session counts as closed. Lasts until the session ends.
    void watchReplies(int msec);
    bool repliesCut() const; // the present session was cut for want of a reply

private:
    void drop();

    QString m_name;
    bool m_open = false;
    std::unique_ptr<ReplyWatch> m_watch;
};

// The connection string as it may be shown: kind, user, host, port and database, never a
// password (PostgreSQL query options and ODBC PWD= values are left out too). Every message
// that names a connection uses it.
QString describeConnection(const QString &connectionString);

// The Qt driver a connection string connects through ("QSQLITE", "QPSQL", "QODBC"); empty
// for a string that cannot be used.
QString driverFor(const QString &connectionString);

// The first file of a SQLite store this account may not read and write: the database, its
// -wal, -shm or -journal beside it, or the folder they are made in. Empty when every one may
// be, or the connection is not to a SQLite file.
QString unwritableStoreFile(const QString &connectionString);
