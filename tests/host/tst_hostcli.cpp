// The host as an operator or an installer meets it from the command line: a clear message and
// exit code 1 instead of a crash when it cannot run, and the cache export on request.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

struct Run
{
    int code = -1;
    QString err;
    QByteArray out;
};

Run runHost(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError()), p.readAllStandardOutput()};
}

// Group read and write, and the set-group-id bit (folders), of a file's mode.
int groupBits(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0
               ? int(st.st_mode & (S_IRGRP | S_IWGRP | S_ISGID))
               : -1;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QEL_CONEXAO"})
        env.remove(QString::fromLatin1(v));
    return env;
}

} // namespace

class TestHostCli : public QObject
{
    Q_OBJECT

private slots:
    // A terminal started without a display must say so and end, not abort inside Qt.
    void noDisplayIsAClearError();
    // --help lists every option; an option the host does not know is named, exit code 1.
    void optionsAreListedAndUnknownOnesRefused();
    // A host installed without the package beside it says which library is missing.
    void missingLibraryIsAClearError();
    // --export-caches writes the six cache files from the configured store, and an unknown
    // store is an error with exit code 1.
    void exportCachesFromTheConfiguredStore();
    // A store file that is no store (damaged, empty, another program's database) is named with
    // what to do, by the host and by the store tool alike, and is left exactly as it was.
    void exportCachesRefusesAFileThatIsNotAStore_data();
    void exportCachesRefusesAFileThatIsNotAStore();
    // What root makes in the install's Dados/ (set-group-id, as the package leaves it) is the
    // operators' to write: the store, whose -wal and -shm SQLite makes with its mode, and the
    // caches. Made anywhere else, a file is left as made.
    void filesMadeInTheSharedFolderAreTheGroups_data();
    void filesMadeInTheSharedFolderAreTheGroups();
    // qelstore share mends a store made before that: the store and its -wal become the
    // group's, and the folder lets the group make them.
    void shareGivesAStoreToItsFolderGroup();
    // qelstore talao as the manager runs it: the pad as CSV, "0301" counted as 301, or as a PDF
    // of one page however many numbers; a range that is no pad refused (1), a missing or
    // unreadable option a usage error (2); --help names the command and its options.
    void talaoReportsThePad();
};

void TestHostCli::optionsAreListedAndUnknownOnesRefused()
{
    QProcess help;
    help.start(QStringLiteral(QEL_HOST), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(60000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char *option :
         {"--launch", "--talao", "--export-caches", "--screenshot <arquivo>"})
        QVERIFY2(text.contains(QLatin1String(option)), qPrintable(text));

    const Run r = runHost(QStringLiteral(QEL_HOST), {QStringLiteral("--lanch")}, withoutDisplay());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("lanch")), qPrintable(r.err));
}

void TestHostCli::noDisplayIsAClearError()
{
    const Run r = runHost(QStringLiteral(QEL_HOST), {QStringLiteral("--launch")}, withoutDisplay());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("sem tela")), qPrintable(r.err));
}

void TestHostCli::missingLibraryIsAClearError()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("qelpos"));
    QVERIFY(QFile::copy(QStringLiteral(QEL_HOST), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The shared libraries the host links come from the build; the package does not.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(QStringLiteral(QEL_HOST)).path());
    const Run r = runHost(copy, {QStringLiteral("--launch")}, env);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("screenservices")), qPrintable(r.err));
}

void TestHostCli::exportCachesFromTheConfiguredStore()
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("loja.db"));
    QProcessEnvironment env = withoutDisplay();
    const Run demo = runHost(QStringLiteral(QEL_STORE_TOOL),
                             {QStringLiteral("demo"), QStringLiteral("--database"), store,
                              QStringLiteral("--products"), QStringLiteral("50")},
                             env);
    QCOMPARE(demo.code, 0);

    const QString exe = dir.filePath(QStringLiteral("qelpos"));
    QVERIFY(QFile::copy(QStringLiteral(QEL_HOST), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(QStringLiteral(QEL_HOST)).path());
    env.insert(QStringLiteral("QEL_CONEXAO"), QStringLiteral("sqlite:") + store);
    const Run exported = runHost(exe, {QStringLiteral("--export-caches")}, env);
    QCOMPARE(exported.code, 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("PARAMETROSQEL.CDS"))));
    for (const char *file : {"ControleAcess.cds", "DataMovimento.cds", "ConfTipoRece.cds",
                             "Produtos.cds", "AliqImpFis.cds"})
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("Dados/Cadastros/")
                                            + QLatin1String(file))),
                 file);

    env.insert(QStringLiteral("QEL_CONEXAO"), QStringLiteral("sqlite:") + dir.filePath("nada.db"));
    const Run missing = runHost(exe, {QStringLiteral("--export-caches")}, env);
    QCOMPARE(missing.code, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("nada.db")), qPrintable(missing.err));

    // A password typed with an "@" in it: the store is named on stderr, the password never.
    env.insert(QStringLiteral("QEL_CONEXAO"),
               QStringLiteral("postgresql://caixa:S3nha@Secreta@127.0.0.1:1/loja"));
    const Run refused = runHost(exe, {QStringLiteral("--export-caches")}, env);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("postgresql://caixa@127.0.0.1:1/loja"))
                 && !refused.err.contains(QStringLiteral("S3nha")),
             qPrintable(refused.err));
}

void TestHostCli::exportCachesRefusesAFileThatIsNotAStore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("diagnosis");
    QByteArray noise(8192, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise << QStringLiteral("danificado");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("não tem as tabelas da loja");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outro.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "outro");
        db.setDatabaseName(path);
        QVERIFY(db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE AGENDA (X)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outro"));
    QFile other(path);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QTest::newRow("another database")
        << other.readAll() << QStringLiteral("não tem as tabelas da loja");
}

void TestHostCli::exportCachesRefusesAFileThatIsNotAStore()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, diagnosis);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("loja.db"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString exe = dir.filePath(QStringLiteral("qelpos"));
    QVERIFY(QFile::copy(QStringLiteral(QEL_HOST), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(QStringLiteral(QEL_HOST)).path());
    env.insert(QStringLiteral("QEL_CONEXAO"), QStringLiteral("sqlite:") + store);

    const QList<Run> runs{runHost(exe, {QStringLiteral("--export-caches")}, env),
                          runHost(QStringLiteral(QEL_STORE_TOOL),
                                  {QStringLiteral("export"), QStringLiteral("--database"), store,
                                   QStringLiteral("--dir"), dir.path()},
                                  env)};
    for (const Run &r : runs) {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(store) && r.err.contains(diagnosis) &&
                     r.err.contains(QStringLiteral("qelstore create --database")),
                 qPrintable(r.err));
    }
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("PARAMETROSQEL.CDS"))));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == bytes);
    QVERIFY(!QFile::exists(store + QStringLiteral("-wal")));
}

void TestHostCli::filesMadeInTheSharedFolderAreTheGroups_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("fileBits");
    QTest::newRow("set-group-id folder") << true << int(S_IRGRP | S_IWGRP);
    QTest::newRow("plain folder") << false << int(S_IRGRP);
}

void TestHostCli::filesMadeInTheSharedFolderAreTheGroups()
{
    QFETCH(bool, shared);
    QFETCH(int, fileBits);
    const mode_t umaskBefore = ::umask(022); // root's, with which the store used to be made
    QTemporaryDir dir;
    const QString dados = dir.filePath(QStringLiteral("Dados"));
    QVERIFY(QDir().mkdir(dados));
    QVERIFY(::chmod(QFile::encodeName(dados).constData(), shared ? 02775 : 0755) == 0);
    const QString exe = dir.filePath(QStringLiteral("qelpos"));
    QVERIFY(QFile::copy(QStringLiteral(QEL_HOST), exe));
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(QStringLiteral(QEL_HOST)).path());
    const QString store = dados + QStringLiteral("/loja.db");
    const Run demo = runHost(QStringLiteral(QEL_STORE_TOOL),
                             {QStringLiteral("demo"), QStringLiteral("--database"), store,
                              QStringLiteral("--products"), QStringLiteral("20")},
                             env);
    const Run exported = runHost(exe, {QStringLiteral("--export-caches")}, env);
    ::umask(umaskBefore);
    QVERIFY2(demo.code == 0 && exported.code == 0, qPrintable(demo.err + exported.err));

    const QString cadastros = dados + QStringLiteral("/Cadastros");
    QCOMPARE(groupBits(cadastros),
             shared ? int(S_IRGRP | S_IWGRP | S_ISGID) : int(S_IRGRP));
    QStringList files{store};
    for (const QString &cache : QDir(cadastros).entryList(QDir::Files))
        files << cadastros + u'/' + cache;
    QCOMPARE(files.size(), 6);
    for (const QString &file : std::as_const(files))
        QVERIFY2(groupBits(file) == fileBits, qPrintable(file));
}

void TestHostCli::shareGivesAStoreToItsFolderGroup()
{
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString store = dir.filePath(QStringLiteral("loja.db"));
    const QString wal = store + QStringLiteral("-wal");
    for (const QString &file : {store, wal}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const Run share = runHost(QStringLiteral(QEL_STORE_TOOL),
                              {QStringLiteral("share"), QStringLiteral("--database"),
                               QStringLiteral("sqlite:") + store},
                              withoutDisplay());
    QVERIFY2(share.code == 0, qPrintable(share.err));
    for (const QString &file : {store, wal})
        QVERIFY2(groupBits(file) == int(S_IRGRP | S_IWGRP), qPrintable(file));
    QCOMPARE(groupBits(dir.path()), int(S_IRGRP | S_IWGRP | S_ISGID));
}

void TestHostCli::talaoReportsThePad()
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("loja.db"));
    const QProcessEnvironment env = withoutDisplay();
    const QString tool = QStringLiteral(QEL_STORE_TOOL);
    QCOMPARE(runHost(tool, {"demo", "--database", store, "--products", "5"}, env).code, 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "talao");
        db.setDatabaseName(store);
        QVERIFY(db.open() && QSqlQuery(db).exec(
            "INSERT INTO VENDA (CDFILIAL, NRSEQVENDA, CDLOJA, CDCAIXA, NRORDEMVND, NRSERIEVND, "
            "NRSUBSERIEVND, CDOPERADOR, VRTOTVENDA, DTHRGRAVACAO) VALUES ('0001', '1', '001', "
            "'002', '0301', '1', '2', '1001', 536.16, '2026-12-08 21:14:05')"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("talao"));
    const auto talao = [&](const char *de, const char *ate, const QStringList &more = {}) {
        return runHost(tool, QStringList{"talao", "--database", store, "--filial", "0001",
                                         "--loja", "001", "--serie", "1", "--subserie", "2",
                                         "--de", de, "--ate", ate} + more, env);
    };
    const Run csv = talao("300", "302");
    QVERIFY2(csv.code == 0, qPrintable(csv.err));
    QCOMPARE(csv.out, QByteArray("numero,situacao,gravada_em,caixa,operador,total\n"
                                 "300,falta,,,,\n"
                                 "301,gravada,2026-12-08 21:14:05,002,1001,536.16\n"
                                 "302,falta,,,,\n"));

    const QString pdf = dir.filePath(QStringLiteral("talao.pdf"));
    QCOMPARE(talao("201", "400", {"--pdf", pdf}).code, 0);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    int pages = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
        ++pages;
    QCOMPARE(pages, 1);

    const Run reversed = talao("302", "300");
    QCOMPARE(reversed.code, 1);
    QVERIFY2(reversed.err.contains(QStringLiteral("302 a 300")), qPrintable(reversed.err));
    QCOMPARE(talao("3O1", "302").code, 2);
    QCOMPARE(runHost(tool, {"talao", "--database", store, "--de", "1", "--ate", "2"}, env).code,
             2);
    const QString help = QString::fromLocal8Bit(runHost(tool, {"--help"}, env).out);
    for (const char *option : {" talao ", "--loja <code>", "--serie <text>", "--subserie <text>",
                               "--de <n>", "--ate <m>", "--pdf <file>"})
        QVERIFY2(help.contains(QLatin1String(option)), qPrintable(help));
}

QTEST_MAIN(TestHostCli)
#include "tst_hostcli.moc"
