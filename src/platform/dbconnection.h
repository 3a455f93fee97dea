#pragma once

#include <QString>
#include <QSqlDatabase>
#include <functional>

// A named database connection with the framework's Connected switch: setting it true on a
// closed connection fires beforeConnect (which supplies the connection string), opens, then
// fires afterConnect; on an open connection it does nothing. A failed open throws Exception.
//
// Connection strings: "sqlite:PATH", "postgresql://user:password@host:port/dbname",
// "odbc:DSN=...".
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

private:
    QString m_name;
    bool m_open = false;
};
