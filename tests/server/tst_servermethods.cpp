#include "clientdataset.h"
#include "dbconnection.h"
#include "exception.h"
#include "qelservices.h"
#include "server/rdmregvendamanual.h"
#include "store.h"
#include "storefixture.h"
#include "testenv.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <csignal>
#include <limits>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace StoreFixture;

namespace {

bool isPacket(const QVariant &v)
{
    return v.canConvert<DataPacket>() && v.typeId() == qMetaTypeId<DataPacket>();
}

bool isErrorText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty();
}

// Points the connection services at the store and starts from "no module yet", as a fresh
// process would. The package never releases its module; a test may.
void useStore(const QString &connectionString)
{
    qputenv("QEL_CONEXAO", connectionString.toUtf8());
    delete rdmRegVendaManual;
    rdmRegVendaManual = nullptr;
}

QList<QVariantList> rows(const QString &connectionString, const QString &sql)
{
    const auto connection = Store::connect(connectionString);
    QSqlQuery q(connection->database());
    if (!q.exec(sql)) throw Exception(sql);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

// A server of its own on a free port (scripts/pg), stopped and removed however the test ends.
struct PrivateServer
{
    int port = 0;
    QString url;

    PrivateServer()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        url = pg(QStringLiteral("start")).section(u'=', 1);
    }
    ~PrivateServer()
    {
        if (port) pg(QStringLiteral("stop"));
    }
    QString pg(const QString &verb) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QEL_PG_PORT"), QString::number(port));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QEL_SOURCE_DIR "/scripts/pg"), {verb});
        p.waitForFinished(180000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    // The postmaster and its children.
    QList<pid_t> processes() const
    {
        const QString dir = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
        QFile pidFile(QStringLiteral("%1/qel-pg-%2/data/postmaster.pid").arg(dir).arg(port));
        if (!pidFile.open(QIODevice::ReadOnly)) return {};
        const pid_t postmaster = pidFile.readLine().trimmed().toInt();
        QList<pid_t> pids{postmaster};
        QDirIterator it(QStringLiteral("/proc"));
        while (it.hasNext()) {
            QFile stat(it.next() + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (after.size() > 1 && after.at(1).toInt() == postmaster)
                pids << QFileInfo(it.filePath()).fileName().toInt();
        }
        return pids;
    }
};

// The server's processes stopped dead (SIGSTOP) until this goes out of scope.
struct StoppedServer
{
    QList<pid_t> pids;
    explicit StoppedServer(QList<pid_t> p) : pids(std::move(p))
    {
        for (pid_t pid : std::as_const(pids)) ::kill(pid, SIGSTOP);
    }
    ~StoppedServer()
    {
        for (pid_t pid : std::as_const(pids)) ::kill(pid, SIGCONT);
    }
};

} // namespace

class TstServerMethods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::usePtBr(); }
    void cleanup()
    {
        delete rdmRegVendaManual;
        rdmRegVendaManual = nullptr;
        qunsetenv("QEL_CONEXAO");
    }

    void statusMesaListsOnlyFreeTables_data() { addBackends(); }
    void statusMesaListsOnlyFreeTables();
    void aliqSistemaLoadsIntoTheTaxDataset_data() { addBackends(); }
    void aliqSistemaLoadsIntoTheTaxDataset();
    void aliqProdutoIsTheProductsShareOfAliqSistema_data();
    void aliqProdutoIsTheProductsShareOfAliqSistema();
    void cupomInicialKeepsTheFirstNumber_data() { addBackends(); }
    void cupomInicialKeepsTheFirstNumber();
    void abreCaixaWritesOneInstant_data() { addBackends(); }
    void abreCaixaWritesOneInstant();
    void abreCaixaFailuresComeBackAsText_data() { addBackends(); }
    void abreCaixaFailuresComeBackAsText();
    void hostileValuesAreStoredAsPlainText_data() { addBackends(); }
    void hostileValuesAreStoredAsPlainText();
    void connectionHandlersFireOnlyWhenConnecting_data() { addBackends(); }
    void connectionHandlersFireOnlyWhenConnecting();
    void lostDatabaseGivesErrorTextsThenReconnects_data() { addBackends(); }
    void lostDatabaseGivesErrorTextsThenReconnects();
    void firstCallCreatesTheModule_data() { addBackends(); }
    void firstCallCreatesTheModule();
    void providerKeepsColumnTypesAndWidths_data() { addBackends(); }
    void providerKeepsColumnTypesAndWidths();
    void providerReadsEveryRowOfAJoin();
    void aliqSistemaIsReusedUntilATaxTableChanges_data();
    void aliqSistemaIsReusedUntilATaxTableChanges();
    void aliqSistemaWithoutCountersReadsEveryCall_data() { addBackends(); }
    void aliqSistemaWithoutCountersReadsEveryCall();
    void aliqSistemaReuseIsKeyedByBranchAndSession_data() { addBackends(); }
    void aliqSistemaReuseIsKeyedByBranchAndSession();
    void stalledServerIsAnErrorInTime();
    void vendaGravadaFindsTheDocument_data() { addBackends(); }
    void vendaGravadaFindsTheDocument();
    void talaoAccountsForEveryNumber_data() { addBackends(); }
    void talaoAccountsForEveryNumber();
    void talaoRefusesWhatIsNoPad_data();
    void talaoRefusesWhatIsNoPad();
    void storeWithoutSchemaIsRefused_data();
    void storeWithoutSchemaIsRefused();
};

// The screen validates table numbers against this list: only status 'A' of the branch and
// store asked for, in the four declared columns, and a store with none gives an empty packet
// (not a failure text), so the screen opens with no tables instead of an error.
void TstServerMethods::statusMesaListsOnlyFreeTables()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    useStore(freshDemoStore(backend, QStringLiteral("tst_srv_mesa")));

    const QVariant result = getStatusMesa(QStringLiteral("0001"), QStringLiteral("001"));
    QVERIFY2(isPacket(result), qPrintable(result.toString()));
    const DataPacket packet = result.value<DataPacket>();
    QCOMPARE(packet.rowCount(), 40);
    QCOMPARE(packet.fieldCount(), 4);
    const QStringList names{"NRMESA", "NMMESA", "CDSALA", "IDSTMESAAUX"};
    const QList<int> widths{4, 30, 5, 1};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(packet.fields().at(i).name, names.at(i));
        QCOMPARE(packet.fields().at(i).type, FieldType::String);
        QCOMPARE(packet.fields().at(i).size, widths.at(i));
    }

    ClientDataSet cdsAmbientes(QStringLiteral("cdsAmbientes"));
    cdsAmbientes.setFieldDecls(
        {text("NRMESA", 4), text("NMMESA", 30), text("CDSALA", 5), text("IDSTMESAAUX", 1)});
    cdsAmbientes.setData(packet);
    QVERIFY(cdsAmbientes.Locate(QStringLiteral("NRMESA"), QStringLiteral("0040")));
    QCOMPARE(cdsAmbientes.FieldByName(QStringLiteral("CDSALA")).AsString(),
             QStringLiteral("00003"));
    QVERIFY(!cdsAmbientes.Locate(QStringLiteral("NRMESA"), QStringLiteral("0041"))); // occupied

    const QVariant none = getStatusMesa(QStringLiteral("0001"), QStringLiteral("003"));
    QVERIFY2(isPacket(none), qPrintable(none.toString()));
    QCOMPARE(none.value<DataPacket>().rowCount(), 0);
    QCOMPARE(none.value<DataPacket>().fieldCount(), 4);
    cdsAmbientes.setData(none.value<DataPacket>());
    QVERIFY(cdsAmbientes.IsEmpty());
}

// The sale recorded under a document, by the whole key the closing routine refuses twice; a
// document that differs in any part (or another store of the branch) is free: an empty packet.
void TstServerMethods::vendaGravadaFindsTheDocument()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_gravada"), 5);
    execSql(store, "INSERT INTO VENDA (CDFILIAL, NRSEQVENDA, CDLOJA, CDCAIXA, NRORDEMVND, "
                   "NRSERIEVND, NRSUBSERIEVND, CDOPERADOR, VRTOTVENDA, DTHRGRAVACAO) VALUES "
                   "('0001', '0000000001', '001', '002', '4711', '1', '2', '1001', 536.16, "
                   "'2026-12-08 21:14:05')");
    useStore(store);
    const QVariant found = getVendaGravada("0001", "001", "4711", "1", "2");
    QVERIFY2(isPacket(found), qPrintable(found.toString()));
    const DataPacket venda = found.value<DataPacket>();
    QCOMPARE(venda.rowCount(), 1);
    const auto value = [&venda](const char *name) {
        return venda.value(0, venda.indexOf(QLatin1String(name)));
    };
    QCOMPARE(value("DTHRGRAVACAO").toDateTime(), QDateTime(QDate(2026, 12, 8), QTime(21, 14, 5)));
    QCOMPARE(value("CDCAIXA").toString(), QString("002"));
    QCOMPARE(value("CDOPERADOR").toString(), QString("1001"));
    QCOMPARE(value("VRTOTVENDA").toDouble(), 536.16);
    for (const QStringList &key : {QStringList{"0001", "001", "4711", "1", "3"},
                                   QStringList{"0001", "002", "4711", "1", "2"},
                                   QStringList{"0001", "001", "471", "1", "2"}}) {
        const QVariant free = getVendaGravada(key[0], key[1], key[2], key[3], key[4]);
        QVERIFY2(isPacket(free), qPrintable(free.toString()));
        QCOMPARE(free.value<DataPacket>().rowCount(), 0);
    }
}

// Every product of the branch with its tax, typed so the screen's cdsImposto takes it: the
// rate must arrive as a number, and another branch sees only its own products.
// The manager accounts for every slip of a pad: each number once, in order, with the sale of a
// recorded one however many zeros it was keyed with, "falta" for the others. An order that is
// not all digits (though its text lies in the range), another sub-series or store never
// counts; of "101" and "0101", the sale recorded first shows. Both planners must find the
// pad's sales through their index, the range within the index condition.
void TstServerMethods::talaoAccountsForEveryNumber()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_talao"), 5);
    const QStringList vendas{"1,001,0098,2,001", "2,001,99,2,002",  "3,001,101,2,001",
                             "4,001,0101,2,003", "5,001,1x0,2,001", "6,001,150,3,001",
                             "7,002,160,2,001"};
    for (const QString &venda : vendas) {
        const QStringList v = venda.split(u',');
        execSql(store, QStringLiteral("INSERT INTO VENDA (CDFILIAL, NRSEQVENDA, CDLOJA, "
                                      "NRORDEMVND, NRSERIEVND, NRSUBSERIEVND, CDCAIXA, CDOPERADOR, "
                                      "VRTOTVENDA, DTHRGRAVACAO) VALUES ('0001', '%1', '%2', '%3', "
                                      "'1', '%4', '%5', '100%1', %1.25, '2026-12-01 10:0%1:00')")
                           .arg(v[0], v[1], v[2], v[3], v[4]));
    }
    execSql(store, "UPDATE VENDA SET DTHRGRAVACAO = '2026-12-01 09:00:00' WHERE NRSEQVENDA = '4'");
    useStore(store);
    const QVariant result = getTalao("0001", "001", "1", "2", 98, 203);
    QVERIFY2(isPacket(result), qPrintable(result.toString()));
    const DataPacket talao = result.value<DataPacket>();
    QCOMPARE(talao.rowCount(), 106);
    QCOMPARE(talao.fields().at(0).type, FieldType::LargeInt);
    const QMap<qint64, QString> caixas{{98, "001"}, {99, "002"}, {101, "003"}};
    for (int r = 0; r < talao.rowCount(); ++r) {
        const qint64 numero = 98 + r;
        QCOMPARE(talao.value(r, 0).toLongLong(), numero);
        QCOMPARE(talao.value(r, 1).toString(),
                 caixas.contains(numero) ? QString("gravada") : QString("falta"));
        QCOMPARE(talao.value(r, talao.indexOf("CDCAIXA")).toString(), caixas.value(numero));
    }
    const auto value = [&talao](const char *name) { return talao.value(3, talao.indexOf(name)); };
    QCOMPARE(value("DTHRGRAVACAO").toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    QCOMPARE(value("CDOPERADOR").toString(), QString("1004"));
    QCOMPARE(value("VRTOTVENDA").toDouble(), 4.25);

    QString sql = rdmRegVendaManual->adqTalao.SQL();
    for (const auto &[name, literal] : {std::pair{":P_CDFILIAL", "'0001'"}, {":P_CDLOJA", "'001'"},
                                        {":P_NRSERIEVND", "'1'"}, {":P_NRSUBSERIEVND", "'2'"},
                                        {":P_DIGITOS", "3"}, {":P_DE", "'100'"},
                                        {":P_ATE", "'203'"}})
        sql.replace(QLatin1String(name), QLatin1String(literal));
    const bool pg = backend == QLatin1String("postgresql");
    const auto connection = Store::connect(store);
    QSqlQuery q(connection->database());
    // A table this small is read whole when the planner may choose.
    QVERIFY(!pg || q.exec("SET enable_seqscan = off"));
    QVERIFY(q.exec((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql));
    QString plan;
    while (q.next())
        plan += q.value(pg ? 0 : 3).toString() + u'\n';
    const QRegularExpression range(pg ? "(Index Scan using|Bitmap Index Scan on) ixvenda_talao "
                                        ".*\n.*Index Cond: .*"
                                        "length\\(ltrim.* >= .* <= "
                                      : "USING INDEX IXVENDA_TALAO \\(.*<expr>=\\? AND "
                                        "<expr>>\\? AND <expr><\\?\\)");
    QVERIFY2(plan.contains(range), qPrintable(plan));
}

void TstServerMethods::talaoRefusesWhatIsNoPad_data()
{
    QTest::addColumn<qint64>("de");
    QTest::addColumn<qint64>("ate");
    QTest::addColumn<int>("numeros"); // 0: refused before the store is asked
    const qint64 maior = std::numeric_limits<qint64>::max();
    QTest::newRow("reversed") << qint64(10) << qint64(9) << 0;
    QTest::newRow("from zero") << qint64(0) << qint64(9) << 0;
    QTest::newRow("negative") << qint64(-5) << qint64(5) << 0;
    QTest::newRow("one more than a pad may hold") << qint64(1) << qint64(100001) << 0;
    QTest::newRow("as many as a pad may hold") << qint64(1) << qint64(100000) << 100000;
    QTest::newRow("one number") << qint64(7) << qint64(7) << 1;
    QTest::newRow("last numbers there are") << maior - 1 << maior << 2;
}

// A range that is no pad is told to the manager in words, without asking the store; the
// largest pad, a pad of one number and the last numbers a qint64 holds are reported in full.
void TstServerMethods::talaoRefusesWhatIsNoPad()
{
    QFETCH(qint64, de);
    QFETCH(qint64, ate);
    QFETCH(int, numeros);
    static const QString store = freshDemoStore("sqlite", QStringLiteral("tst_srv_talaolimite"), 5);
    useStore(store);
    const QVariant result = getTalao("0001", "001", "1", "1", de, ate);
    if (numeros == 0) {
        QVERIFY(isErrorText(result));
        QVERIFY2(result.toString().contains(QString::number(de))
                     && result.toString().contains(QString::number(ate)),
                 qPrintable(result.toString()));
        QVERIFY(!rdmRegVendaManual);
        return;
    }
    QVERIFY2(isPacket(result), qPrintable(result.toString()));
    const DataPacket talao = result.value<DataPacket>();
    QCOMPARE(talao.rowCount(), numeros);
    QCOMPARE(talao.value(0, 0).toLongLong(), de);
    QCOMPARE(talao.value(numeros - 1, 0).toLongLong(), ate);
    QCOMPARE(talao.value(numeros - 1, 1).toString(), QString("falta"));
}

void TstServerMethods::aliqSistemaLoadsIntoTheTaxDataset()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    useStore(freshDemoStore(backend, QStringLiteral("tst_srv_aliq"), 60));

    const QVariant result = getAliqSistema(QStringLiteral("0001"));
    QVERIFY2(isPacket(result), qPrintable(result.toString()));
    const DataPacket packet = result.value<DataPacket>();
    QCOMPARE(packet.rowCount(), 63); // 60 products and the three that fail the price lookup
    QStringList names;
    for (const FieldDef &f : packet.fields())
        names << f.name;
    QCOMPARE(names, QStringList({"CDPRODUTO", "NMPRODUTO", "IDTPIMPOSFIS", "CDIMPOSTO",
                                 "VRPEALIMPFIS", "NMIMPOSTO", "SGIMPOSTO", "CDINTIMPOSTO"}));
    QCOMPARE(packet.fields().at(packet.indexOf("VRPEALIMPFIS")).type, FieldType::Float);

    ClientDataSet cdsImposto(QStringLiteral("cdsImposto"));
    cdsImposto.setFieldDecls({text("CDPRODUTO", 10), text("NMPRODUTO", 50), text("NMIMPOSTO", 30),
                              num("VRPEALIMPFIS"), text("SGIMPOSTO", 10)});
    cdsImposto.setData(packet);
    QVERIFY(cdsImposto.Locate(QStringLiteral("CDPRODUTO"), QStringLiteral("900002")));
    QCOMPARE(cdsImposto.FieldByName(QStringLiteral("NMIMPOSTO")).AsString(),
             QStringLiteral("Substituição tributária"));
    QVERIFY(cdsImposto.Locate(QStringLiteral("CDPRODUTO"), QStringLiteral("000001")));
    QCOMPARE(cdsImposto.FieldByName(QStringLiteral("VRPEALIMPFIS")).AsFloat(), 18.0);

    const QVariant other = getAliqSistema(QStringLiteral("0002"));
    QVERIFY(isPacket(other));
    QCOMPARE(other.value<DataPacket>().rowCount(), 50);
    QCOMPARE(getAliqSistema(QStringLiteral("9999")).value<DataPacket>().rowCount(), 0);
}

void TstServerMethods::aliqProdutoIsTheProductsShareOfAliqSistema_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("filial");
    QTest::addColumn<QString>("produto");
    for (const char *backend : {"sqlite", "postgresql"}) {
        const auto row = [&](const char *name, const char *filial, const char *produto) {
            QTest::addRow("%s/%s", backend, name) << QString::fromLatin1(backend)
                                                  << QString::fromLatin1(filial)
                                                  << QString::fromLatin1(produto);
        };
        row("taxed", "0001", "000001");
        row("special", "0001", "900002");
        row("not sold in the branch", "0002", "000060");
        row("no such product", "0001", "999999");
    }
}

// The lookup asks for one product's tax by key instead of the branch's whole table: it must
// get exactly the rows, columns and types the whole table holds for that product, and none
// for a product the branch does not tax.
void TstServerMethods::aliqProdutoIsTheProductsShareOfAliqSistema()
{
    QFETCH(QString, backend);
    QFETCH(QString, filial);
    QFETCH(QString, produto);
    SKIP_UNAVAILABLE(backend);
    static QMap<QString, QString> stores;
    if (!stores.contains(backend))
        stores[backend] = freshDemoStore(backend, QStringLiteral("tst_srv_aliqprod"), 60);
    useStore(stores[backend]);

    const QVariant whole = getAliqSistema(filial);
    const QVariant one = getAliqProduto(filial, produto);
    QVERIFY2(isPacket(whole), qPrintable(whole.toString()));
    QVERIFY2(isPacket(one), qPrintable(one.toString()));
    const DataPacket all = whole.value<DataPacket>();
    const DataPacket mine = one.value<DataPacket>();
    QCOMPARE(mine.fieldCount(), all.fieldCount());
    for (int c = 0; c < all.fieldCount(); ++c) {
        QCOMPARE(mine.fields()[c].name, all.fields()[c].name);
        QCOMPARE(mine.fields()[c].type, all.fields()[c].type);
    }
    QList<QVariantList> expected, got;
    const int key = all.indexOf(QStringLiteral("CDPRODUTO"));
    for (int r = 0; r < all.rowCount(); ++r) {
        if (all.value(r, key).toString() != produto) continue;
        QVariantList row;
        for (int c = 0; c < all.fieldCount(); ++c) row << all.value(r, c);
        expected << row;
    }
    for (int r = 0; r < mine.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < mine.fieldCount(); ++c) row << mine.value(r, c);
        got << row;
    }
    QCOMPARE(got, expected);
}

// An initial coupon number is recorded once per counter key: a second call with the same
// keys and date keeps the first number and still reports success; another date is another
// key. The key carries the date as the machine writes short dates.
void TstServerMethods::cupomInicialKeepsTheFirstNumber()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_cupom"), 5);
    useStore(store);

    const QDateTime date(QDate(2024, 1, 31), QTime(15, 42));
    const QVariant first = setGravaCupomInicial("0001", "001", "123", date);
    const QVariant second = setGravaCupomInicial("0001", "001", "999", date);
    QVERIFY2(first.toString().isEmpty(), qPrintable(first.toString()));
    QVERIFY2(second.toString().isEmpty(), qPrintable(second.toString()));
    QVERIFY(!isPacket(first) && !isPacket(second));

    auto stored = rows(store, "SELECT CDCONTADOR, NRSEQUENCIAL FROM NOVOCODIGO");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral("CUPINICIAL000100131/01/2024"));
    QCOMPARE(stored.at(0).at(1).toString(), QStringLiteral("0000000123"));

    QVERIFY(setGravaCupomInicial("0001", "001", "7", date.addDays(1)).toString().isEmpty());
    stored = rows(store, "SELECT NRSEQUENCIAL FROM NOVOCODIGO ORDER BY NRSEQUENCIAL");
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral("0000000007"));
}

// A manual sale opens and closes its cash shift at the same instant by the same operator;
// the instant handed back is the one stored, to the millisecond, because the closing routine
// uses it as the shift's key.
void TstServerMethods::abreCaixaWritesOneInstant()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_caixa"), 5);
    useStore(store);

    QDateTime dtAbertura;
    const QDateTime before = QDateTime::currentDateTime();
    const QVariant result = setAbreCaixa("0001", "001", "1001", dtAbertura);
    QVERIFY2(result.typeId() == QMetaType::QString && result.toString().isEmpty(),
             qPrintable(result.toString()));
    QVERIFY(dtAbertura >= before && dtAbertura <= QDateTime::currentDateTime());

    const auto stored = rows(store, "SELECT CDFILIAL, CDCAIXA, DTABERCAIX, CDOPERADOR, CDOPERABER, "
                                    "CDOPERFECH, DTFECHCAIX, DTMOVTURCAIX FROM TURCAIXA");
    QCOMPARE(stored.size(), 1);
    const QVariantList &r = stored.at(0);
    auto asDateTime = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime
                   ? v.toDateTime()
                   : QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    };
    QCOMPARE(r.at(0).toString(), QStringLiteral("0001"));
    QCOMPARE(r.at(1).toString(), QStringLiteral("001"));
    QCOMPARE(asDateTime(r.at(2)), dtAbertura);
    QCOMPARE(asDateTime(r.at(6)), dtAbertura);
    QCOMPARE(r.at(3).toString(), QStringLiteral("1001"));
    QCOMPARE(r.at(4).toString(), QStringLiteral("1001"));
    QCOMPARE(r.at(5).toString(), QStringLiteral("1001"));
    QCOMPARE(asDateTime(r.at(7)), dtAbertura.date().startOfDay());
}

// The screen ignores this result, so a failing insert must neither throw nor crash, and the
// caller must still receive the opening time: a duplicate key and a dropped table both come
// back as the database's error text.
void TstServerMethods::abreCaixaFailuresComeBackAsText()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_caixafail"), 5);
    // Opening times differ by milliseconds; a narrower key makes the second shift collide.
    execSql(store, "CREATE UNIQUE INDEX IXTESTE ON TURCAIXA (CDFILIAL, CDCAIXA)");
    useStore(store);

    QDateTime dt1, dt2;
    QVERIFY(setAbreCaixa("0001", "001", "1001", dt1).toString().isEmpty());
    const QDateTime antes = QDateTime::currentDateTime();
    const QVariant duplicate = setAbreCaixa("0001", "001", "1001", dt2);
    QVERIFY2(isErrorText(duplicate), "a duplicate key must come back as text");
    // The caller gets the instant even when the insert fails: the result tells the failure.
    QVERIFY(dt2 >= antes && dt2 <= QDateTime::currentDateTime());

    execSql(store, "DROP TABLE TURCAIXA");
    QDateTime dt3;
    const QVariant dropped = setAbreCaixa("0001", "002", "1001", dt3);
    QVERIFY2(isErrorText(dropped), "a missing table must come back as text");
    QVERIFY(dt3.isValid());
    // The connection is still usable after the failures.
    QVERIFY(isPacket(getStatusMesa("0001", "001")));
}

// Codes come from the screen and other callers unchecked. Quotes, semicolons and SQL
// fragments in any parameter must be bound, never spliced into the SQL: they are stored and
// found as they are, they never widen a WHERE clause, and every table survives.
void TstServerMethods::hostileValuesAreStoredAsPlainText()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_hostile"), 5);
    useStore(store);

    const QVariant widened =
        getStatusMesa(QStringLiteral("0001' OR '1'='1"), QStringLiteral("001') OR ('1'='1"));
    QVERIFY(isPacket(widened));
    QCOMPARE(widened.value<DataPacket>().rowCount(), 0);
    QCOMPARE(getAliqSistema(QStringLiteral("x' OR 1=1 --")).value<DataPacket>().rowCount(), 0);

    const QString key1 = QStringLiteral("'); DELETE FROM NOVOCODIGO; --");
    const QString key2 = QStringLiteral("\";DROP TABLE MESA;");
    const QString number = QStringLiteral("1';--");
    const QDateTime date(QDate(2024, 2, 29), QTime(0, 0));
    QVERIFY(setGravaCupomInicial(key1, key2, number, date).toString().isEmpty());
    QVERIFY(setGravaCupomInicial(key1, key2, number, date).toString().isEmpty());
    auto stored = rows(store, "SELECT CDCONTADOR, NRSEQUENCIAL FROM NOVOCODIGO");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), "CUPINICIAL" + key1 + key2 + "29/02/2024");
    QCOMPARE(stored.at(0).at(1).toString(), QStringLiteral("000001';--"));

    // Short enough for the store's code columns (4, 3 and 12 characters).
    QDateTime dt;
    const QVariant r = setAbreCaixa("';-", "');", "x';DROP--", dt);
    QVERIFY2(r.toString().isEmpty(), qPrintable(r.toString()));
    stored = rows(store, "SELECT CDFILIAL, CDCAIXA, CDOPERADOR, CDOPERFECH FROM TURCAIXA");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral("';-"));
    QCOMPARE(stored.at(0).at(1).toString(), QStringLiteral("');"));
    QCOMPARE(stored.at(0).at(2).toString(), QStringLiteral("x';DROP--"));
    QCOMPARE(stored.at(0).at(3).toString(), QStringLiteral("x';DROP--"));

    QCOMPARE(getStatusMesa("0001", "001").value<DataPacket>().rowCount(), 40);
}

// Every launch sets the connection to connected. On an open connection that must do
// nothing (no new connection string, no new session set-up); after a failed connect the
// next launch must fetch the connection string anew, so a corrected configuration is used.
void TstServerMethods::connectionHandlersFireOnlyWhenConnecting()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_handlers"), 5);
    const QString broken =
        backend == QLatin1String("sqlite")
            ? QStringLiteral("sqlite:") + QDir::currentPath() + QStringLiteral("/stores/nenhum.db")
            : QStringLiteral("postgresql://qel:qel@127.0.0.1:1/nenhum");
    useStore(broken);

    rdmRegVendaManual = new TrdmRegVendaManual(nullptr);
    DbConnection &adc = rdmRegVendaManual->adcRegVendaManual;
    QStringList events;
    adc.BeforeConnect = [&events](DbConnection &c) {
        rdmRegVendaManual->adcRegVendaManualBeforeConnect(c);
        events << QStringLiteral("before:") + c.ConnectionString;
    };
    adc.AfterConnect = [&events](DbConnection &c) {
        rdmRegVendaManual->adcRegVendaManualAfterConnect(c);
        events << QStringLiteral("after");
    };

    QVERIFY_THROWS_EXCEPTION(Exception, adc.setConnected(true));
    QCOMPARE(events, QStringList{"before:" + broken});
    QVERIFY(!adc.Connected());
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/stores/nenhum.db")));

    qputenv("QEL_CONEXAO", store.toUtf8());
    adc.setConnected(true);
    QCOMPARE(events, (QStringList{"before:" + broken, "before:" + store, "after"}));
    QVERIFY(adc.Connected());

    adc.setConnected(true);
    adc.setConnected(true);
    QCOMPARE(events.size(), 3);
    QVERIFY(isPacket(getStatusMesa("0001", "001")));
}

// The database going away mid-session (the PostgreSQL server closing our session and
// refusing new ones; the SQLite file removed) must turn every function into an error text,
// never a crash; once it is back, the next launch's connect opens a new session.
void TstServerMethods::lostDatabaseGivesErrorTextsThenReconnects()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_lost"), 5);
    useStore(store);
    QVERIFY(isPacket(getStatusMesa("0001", "001")));
    int connects = 0;
    rdmRegVendaManual->adcRegVendaManual.AfterConnect = [&connects](DbConnection &c) {
        SetADODBSession(&c);
        ++connects;
    };

    const QString path = store.mid(7);
    if (backend == QLatin1String("postgresql")) {
        setServerUp(store, false);
    } else {
        rdmRegVendaManual->MtsDataModuleDeactivate();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".fora")));
    }

    QDateTime dt;
    QVERIFY(isErrorText(getStatusMesa("0001", "001")));
    const QVariant r = getAliqSistema("0001");
    QVERIFY2(isErrorText(r), qPrintable(r.typeName()));
    QVERIFY(isErrorText(setGravaCupomInicial("0001", "001", "1", QDateTime::currentDateTime())));
    QVERIFY(isErrorText(setAbreCaixa("0001", "001", "1001", dt)));
    QVERIFY(dt.isValid());

    if (backend == QLatin1String("sqlite"))
        QVERIFY(QFile::rename(path + QStringLiteral(".fora"), path));
    else
        setServerUp(store, true);
    rdmRegVendaManual->adcRegVendaManual.setConnected(true); // the next launch
    QCOMPARE(connects, 1);
    QVERIFY(isPacket(getStatusMesa("0001", "001")));
    QVERIFY(setAbreCaixa("0001", "001", "1001", dt).toString().isEmpty());
}

// Other callers may use a server function before any screen launch: the module is created
// on demand and connected. When that connect fails the call still answers with text and the
// module stays, to connect on a later call.
void TstServerMethods::firstCallCreatesTheModule()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_demand"), 5);
    const QString closedPort = backend == QLatin1String("sqlite")
                                   ? QStringLiteral("sqlite:/nonexistent/dir/loja.db")
                                   : QStringLiteral("postgresql://qel:qel@127.0.0.1:1/qeltest");
    useStore(closedPort);

    QVERIFY(isErrorText(getAliqSistema("0001")));
    QVERIFY(rdmRegVendaManual != nullptr);
    TrdmRegVendaManual *kept = rdmRegVendaManual;

    qputenv("QEL_CONEXAO", store.toUtf8());
    QVERIFY(isPacket(getAliqSistema("0001")));
    QCOMPARE(rdmRegVendaManual, kept);
    QVERIFY(rdmRegVendaManual->adcRegVendaManual.Connected());
}

// Any query result becomes a packet with its own columns and types: dates stay dates
// (SQLite keeps them as text), nulls stay null, names come back upper case (PostgreSQL
// folds them), and text is never declared narrower than a value it carries.
void TstServerMethods::providerKeepsColumnTypesAndWidths()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_provider"), 60);
    const auto connection = Store::connect(store);

    ServerQuery query(*connection,
                      "SELECT CDPRODUTO, QTTARAPROD, DTINIVGPROMOC, NMPRODUTO, CDFAMILISALD, "
                      "CDPROTECLADO || 'x' AS LONGO FROM PRODUTO WHERE CDPRODUTO = :P_CD",
                      {{"P_CD", ParamType::String, 16}});
    DataSetProvider provider(query);
    query.setParamValue("P_CD", "000007");
    const DataPacket packet = provider.GetData();
    QVERIFY(!query.Active());
    QCOMPARE(packet.rowCount(), 1);
    const QList<FieldDef> &f = packet.fields();
    QCOMPARE(f.at(0).name, QStringLiteral("CDPRODUTO"));
    QCOMPARE(f.at(0).type, FieldType::String);
    QCOMPARE(f.at(0).size, 10);
    QCOMPARE(f.at(1).type, FieldType::Float);
    QCOMPARE(f.at(2).type, FieldType::DateTime);
    QCOMPARE(packet.value(0, 2).toDateTime(), QDate::currentDate().addDays(-2).startOfDay());
    QCOMPARE(f.at(3).size, 50);
    QVERIFY(!packet.value(0, 4).isValid()); // null family code
    QCOMPARE(f.at(5).name, QStringLiteral("LONGO"));
    QCOMPARE(f.at(5).type, FieldType::String);
    QVERIFY(f.at(5).size >= 20);

    query.setParamValue("P_CD", "nenhum");
    QCOMPARE(provider.GetData().rowCount(), 0);
    QVERIFY_THROWS_EXCEPTION(Exception, query.setParamValue("P_OUTRO", 1));
}

// A joined result is read row by row through Qt into the packet: every row once, texts with
// accents, quotes and characters beyond Latin-1 intact, a rate missing from the join null,
// and a query already read from continues where it stands.
void TstServerMethods::providerReadsEveryRowOfAJoin()
{
    const QString store = freshDemoStore("sqlite", QStringLiteral("tst_srv_join"), 120);
    execSql(store, "UPDATE PRODUTO SET NMPRODUTO = 'Açaí \"☕\" ' || NMPRODUTO "
                   "WHERE CDPRODUTO = '000001'");
    const auto connection = Store::connect(store);
    ServerQuery query(*connection,
                      "SELECT P.*, A.VRPEALIMPFIS FROM PRODUTO P LEFT JOIN ALIQIMPFIS A "
                      "ON A.CDPRODUTO = P.CDPRODUTO AND A.CDFILIAL = :P_F ORDER BY P.CDPRODUTO",
                      {{"P_F", ParamType::String, 16}});
    DataSetProvider provider(query);

    QList<DataPacket> packets;
    for (const char *branch : {"0001", "0002", "none"}) {
        query.setParamValue("P_F", branch);
        const DataPacket packet = provider.GetData();
        QCOMPARE(packet.rowCount(), 123);
        const int code = packet.indexOf("CDPRODUTO");
        QCOMPARE(packet.value(0, code).toString(), QStringLiteral("000001"));
        packets << packet;
    }
    QVERIFY(packets.at(0)
                .value(0, packets.at(0).indexOf("NMPRODUTO"))
                .toString()
                .startsWith(QStringLiteral("Açaí \"☕\" ")));
    const int rate = packets.at(1).indexOf("VRPEALIMPFIS");
    QVERIFY(packets.at(1).value(0, rate).isValid());
    QVERIFY(!packets.at(1).value(60, rate).isValid()); // branch 0002 carries 50 products
    QVERIFY(!packets.at(2).value(0, rate).isValid());

    query.setParamValue("P_F", "0001");
    query.Open();
    QVERIFY(!query.IsEmpty()); // the first row is read
    QCOMPARE(DataSetProvider::packetFrom(query.result(), connection->database()).rowCount(), 122);
    query.Close();
}

namespace {

DataPacket aliqPacket(const QString &branch)
{
    const QVariant result = getAliqSistema(branch);
    if (!isPacket(result)) throw Exception(QStringLiteral("getAliqSistema: ") + result.toString());
    return result.value<DataPacket>();
}

// What a module that never read the branch before gets: the reference for a reused packet.
DataPacket aliqPacketAnew(const QString &branch)
{
    TrdmRegVendaManual *kept = rdmRegVendaManual;
    rdmRegVendaManual = nullptr;
    const QVariant result = getAliqSistema(branch);
    delete rdmRegVendaManual;
    rdmRegVendaManual = kept;
    if (!isPacket(result)) throw Exception(result.toString());
    return result.value<DataPacket>();
}

void compareCells(const DataPacket &actual, const DataPacket &expected)
{
    QCOMPARE(actual.fields(), expected.fields());
    QCOMPARE(actual.rowCount(), expected.rowCount());
    for (int r = 0; r < actual.rowCount(); ++r)
        for (int c = 0; c < actual.fieldCount(); ++c)
            QCOMPARE(actual.value(r, c), expected.value(r, c));
}

} // namespace

void TstServerMethods::aliqSistemaIsReusedUntilATaxTableChanges_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("produto");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected"); // invalid: the product has no row any more
    QTest::addColumn<int>("rowsAdded");
    for (const char *backend : {"sqlite", "postgresql"}) {
        const QString b = QLatin1String(backend);
        QTest::addRow("%s: rate", backend)
            << b << "0001"
            << "UPDATE ALIQIMPFIS SET VRPEALIMPFIS = 12.5 "
               "WHERE CDFILIAL = '0001' AND CDPRODUTO = '000001'"
            << "000001" << "VRPEALIMPFIS" << QVariant(12.5) << 0;
        QTest::addRow("%s: new tax row", backend)
            << b << "0002"
            << "INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS) "
               "VALUES ('0002', '000060', '03', 7)"
            << "000060" << "VRPEALIMPFIS" << QVariant(7.0) << 1;
        QTest::addRow("%s: deleted tax row", backend)
            << b << "0001"
            << "DELETE FROM ALIQIMPFIS WHERE CDFILIAL = '0001' AND CDPRODUTO = '000002'"
            << "000002" << "VRPEALIMPFIS" << QVariant() << -1;
        QTest::addRow("%s: renamed tax", backend)
            << b << "0001" << "UPDATE IMPOSTO SET NMIMPOSTO = 'ICMS Estadual' WHERE CDIMPOSTO = '01'"
            << "000001" << "NMIMPOSTO" << QVariant(QStringLiteral("ICMS Estadual")) << 0;
        QTest::addRow("%s: renamed product", backend)
            << b << "0001"
            << "UPDATE PRODUTO SET NMPRODUTO = 'Prato do Dia' WHERE CDPRODUTO = '000003'"
            << "000003" << "NMPRODUTO" << QVariant(QStringLiteral("Prato do Dia")) << 0;
    }
}

// The screen asks for the whole branch on every lookup; while no tax table changes the
// previous packet comes back without a copy. A change committed by another terminal (its own
// connection) must show on the very next call, cell for cell what a fresh read gives, and the
// new packet is then reused in turn.
void TstServerMethods::aliqSistemaIsReusedUntilATaxTableChanges()
{
    QFETCH(QString, backend);
    QFETCH(QString, branch);
    QFETCH(QString, change);
    QFETCH(QString, produto);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    QFETCH(int, rowsAdded);
    SKIP_UNAVAILABLE(backend);
    const QString store = freshDemoStore(backend, QStringLiteral("tst_srv_reuse"), 60);
    useStore(store);

    const DataPacket before = aliqPacket(branch);
    QVERIFY(aliqPacket(branch).sharesRowsWith(before));
    QVERIFY(aliqPacket(branch).sharesRowsWith(before));

    execSql(store, change);
    const DataPacket after = aliqPacket(branch);
    QVERIFY(!after.sharesRowsWith(before));
    QCOMPARE(after.rowCount(), before.rowCount() + rowsAdded);
    const int row = after.find(after.indexOf("CDPRODUTO"), produto);
    if (expected.isValid()) {
        QVERIFY(row >= 0);
        QCOMPARE(after.value(row, after.indexOf(column)), expected);
    } else {
        QCOMPARE(row, -1);
    }
    compareCells(after, aliqPacketAnew(branch));
    QVERIFY(aliqPacket(branch).sharesRowsWith(after));
}

// A store not yet upgraded has no change counters, and one whose counter row for a table is
// gone would miss that table's changes: both must work as before, reading the branch anew on
// every call, so no change is ever hidden.
void TstServerMethods::aliqSistemaWithoutCountersReadsEveryCall()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString older = freshDemoStore(backend, QStringLiteral("tst_srv_nocount"), 20);
    dropChangeCounters(older);
    useStore(older);
    const DataPacket first = aliqPacket("0001");
    const DataPacket second = aliqPacket("0001");
    QCOMPARE(first.rowCount(), 23);
    QVERIFY(!second.sharesRowsWith(first));
    compareCells(second, first);
    execSql(older, "UPDATE ALIQIMPFIS SET VRPEALIMPFIS = 4 WHERE CDPRODUTO = '000001'");
    const DataPacket changed = aliqPacket("0001");
    QCOMPARE(changed.value(changed.find(0, "000001"), changed.indexOf("VRPEALIMPFIS")),
             QVariant(4.0));

    const QString partial = freshDemoStore(backend, QStringLiteral("tst_srv_partcount"), 20);
    execSql(partial, "DELETE FROM TABVERSAO WHERE NMTABELA = 'IMPOSTO'");
    useStore(partial);
    const DataPacket read = aliqPacket("0001");
    execSql(partial, "UPDATE IMPOSTO SET SGIMPOSTO = 'T99' WHERE CDIMPOSTO = '01'");
    const DataPacket reread = aliqPacket("0001");
    QVERIFY(!reread.sharesRowsWith(read));
    QCOMPARE(reread.value(reread.find(0, "000001"), reread.indexOf("SGIMPOSTO")),
             QVariant(QStringLiteral("T99")));
}

// The remembered packet belongs to one branch and one connection: another branch is read
// anew, and after the module connects again (here to another store whose counters happen to
// be equal) nothing read before is handed out.
void TstServerMethods::aliqSistemaReuseIsKeyedByBranchAndSession()
{
    QFETCH(QString, backend);
    SKIP_UNAVAILABLE(backend);
    const QString a = freshDemoStore(backend, QStringLiteral("tst_srv_session_a"), 20);
    const QString b = freshDemoStore(backend, QStringLiteral("tst_srv_session_b"), 20);
    execSql(b, "UPDATE ALIQIMPFIS SET VRPEALIMPFIS = 99 WHERE CDFILIAL = '0001'");
    for (const QVariantList &counter : rows(a, "SELECT NMTABELA, NRVERSAO FROM TABVERSAO"))
        execSql(b, QStringLiteral("UPDATE TABVERSAO SET NRVERSAO = %1 WHERE NMTABELA = '%2'")
                       .arg(counter.at(1).toLongLong())
                       .arg(counter.at(0).toString()));
    QCOMPARE(rows(b, "SELECT NMTABELA, NRVERSAO FROM TABVERSAO ORDER BY NMTABELA"),
             rows(a, "SELECT NMTABELA, NRVERSAO FROM TABVERSAO ORDER BY NMTABELA"));

    useStore(a);
    QCOMPARE(aliqPacket("0001").rowCount(), 23);
    QCOMPARE(aliqPacket("0002").rowCount(), 20);
    QCOMPARE(aliqPacket("0001").rowCount(), 23);

    qputenv("QEL_CONEXAO", b.toUtf8());
    rdmRegVendaManual->MtsDataModuleDeactivate();
    const DataPacket fromB = aliqPacket("0001");
    QCOMPARE(fromB.value(fromB.find(0, "000001"), fromB.indexOf("VRPEALIMPFIS")), QVariant(99.0));
}

// A server whose processes stop dead (a hung machine that still acknowledges TCP) must not
// freeze the terminal: libpq alone would wait for ever. The call comes back as an error the
// operator can read well within the time one waits at a till, naming the store without the
// password (typed with an "@" in it, which connects as it is), and once the server runs again
// the next call works.
void TstServerMethods::stalledServerIsAnErrorInTime()
{
    REQUIRE_PG();
    PrivateServer server;
    QVERIFY2(!server.url.isEmpty(), "scripts/pg start failed");
    {
        auto store = Store::connect(server.url);
        Store::DemoOptions options;
        options.products = 5;
        options.today = QDate::currentDate();
        Store::generateDemo(store->database(), options);
    }
    execSql(server.url, "CREATE ROLE caixa LOGIN PASSWORD 'S3nha@Secreta'");
    execSql(server.url, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO caixa");
    useStore(QStringLiteral("postgresql://caixa:S3nha@Secreta@127.0.0.1:%1/qeltest")
                 .arg(server.port));
    const QVariant first = getStatusMesa("0001", "001");
    QVERIFY2(isPacket(first), qPrintable(first.toString()));

    QVariant stalled;
    QElapsedTimer clock;
    {
        const StoppedServer stopped(server.processes());
        QVERIFY(stopped.pids.size() > 1);
        clock.start();
        stalled = getStatusMesa("0001", "001");
    }
    const qint64 ms = clock.elapsed();
    qInfo("a call to the stopped server came back after %lld ms: %s", ms,
          qPrintable(stalled.toString()));
    QVERIFY2(isErrorText(stalled), stalled.typeName());
    QVERIFY2(stalled.toString().contains(QStringLiteral("não respondeu a tempo"))
                 && stalled.toString().contains(QStringLiteral("caixa@127.0.0.1"))
                 && !stalled.toString().contains(QStringLiteral("S3nha")),
             qPrintable(stalled.toString()));
    QVERIFY2(ms < 30000, qPrintable(QString::number(ms)));
    QVERIFY(isPacket(getStatusMesa("0001", "001")));
}

void TstServerMethods::storeWithoutSchemaIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("advice");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("qelstore create --database ");
    QByteArray noise(8192, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("not a database") << noise << QStringLiteral("danificado");
}

// A store file that is empty (0 bytes) or not a database at all must stop the launch with a
// message that names the file and says what to do, launch after launch, and must never be
// written to: SQLite would happily turn the empty file into a database without tables.
void TstServerMethods::storeWithoutSchemaIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, advice);
    const QString path = QDir::currentPath() + QStringLiteral("/stores/tst_srv_naoloja.db");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    useStore(QStringLiteral("sqlite:") + path);

    rdmRegVendaManual = new TrdmRegVendaManual(nullptr);
    for (int launch = 0; launch < 2; ++launch) {
        QString message;
        try {
            rdmRegVendaManual->adcRegVendaManual.setConnected(true);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QVERIFY2(message.contains(path) && message.contains(advice), qPrintable(message));
        QVERIFY(!rdmRegVendaManual->adcRegVendaManual.Connected());
    }
    QVERIFY(isErrorText(getStatusMesa("0001", "001")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == bytes);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
}

QTEST_MAIN(TstServerMethods)
#include "tst_servermethods.moc"
