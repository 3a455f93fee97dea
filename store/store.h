#pragma once

// The store database: schema (SQLite and PostgreSQL), the demo restaurant and the export of
// the cache files the screen reads beside the host executable. Tables and the price rule are
// described in store/README.md.

#include "datapacket.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class DbConnection;

namespace Store {

// Newest schema version createSchema brings a database to.
int latestSchemaVersion();

// Opens a store by connection string ("sqlite:PATH", a plain file path, or
// "postgresql://user:password@host:port/dbname"). With create, a missing SQLite file (and its
// directory) is made; a PostgreSQL database must already exist. Throws Exception.
std::unique_ptr<DbConnection> connect(const QString &connectionString, bool create = false);

// Gives a SQLite store file, and its -wal, -shm and -journal when there, the group of its
// folder with read and write for that group, and the folder write for its group: every
// operator of the install may then use the store, whoever made it. Run by root or the owner.
// Throws Exception.
void shareStore(const QString &connectionString);

// Brings the schema to the latest version, inside one transaction; a no-op when it is there.
// Returns the version found before. Throws Exception.
int createSchema(QSqlDatabase db);
int schemaVersion(QSqlDatabase db); // 0 for a database without the schema

// Tables whose every change bumps their counter in TABVERSAO (from schema version 3).
QStringList versionedTables();

// Column of a store table as declared by the schema (text width, type), for tools and tests.
// The bookkeeping tables SCHEMAVERSION and TABVERSAO are not listed.
struct ColumnDecl
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool notNull = false;
};
struct TableDecl
{
    QString name;
    QList<ColumnDecl> columns;
    QStringList primaryKey;
};
QList<TableDecl> tables();

// Demo restaurant. Deterministic for a seed; "today" decides the business date and which
// price tables are valid.
struct DemoOptions
{
    int products = 2000;
    quint32 seed = 20240131;
    QDate today = QDate::currentDate();
};
// Creates the schema when needed and replaces all demo data. Throws Exception.
void generateDemo(QSqlDatabase db, const DemoOptions &options = {});

// The terminal whose caches are exported. Empty fields pick the first terminal of the store,
// and its first operator.
struct Terminal
{
    QString cdFilial;
    QString cdCaixa;
    QString cdOperador;
};

// The cache files, relative to the executable's directory.
QString parametersFile(); // "PARAMETROSQEL.CDS"
QStringList cacheFiles(); // the six, parameters file first

// Writes the six cache files under exeDir. Throws Exception (no terminal, database error,
// file not writable).
void exportCaches(QSqlDatabase db, const QString &exeDir, const Terminal &terminal = {});

// Declared columns of each cache file, in file order.
QList<FieldDef> parametersLayout();
QList<FieldDef> controleAcessLayout();
QList<FieldDef> dataMovimentoLayout();
QList<FieldDef> confTipoReceLayout();
QList<FieldDef> produtosLayout();
QList<FieldDef> aliqImpFisLayout();

} // namespace Store
