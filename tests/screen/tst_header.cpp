// The sale header: order number, series and sub-series from the keypads, the issue date from
// the calendar or typed (never later than today), and the table among the store's open ones.
#include "operador.h"
#include "screen/globals.h"
#include "screenfixture.h"
#include "server/rdmregvendamanual.h"
#include "scriptedpresenter.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ScreenFixture;

namespace {

// A database server that takes every connection and never answers: the kernel completes each
// handshake into the backlog of a socket nobody accepts from. Closing it resets them all.
struct ServidorMudo
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 porta = 0;
    ServidorMudo()
    {
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (::bind(socket, reinterpret_cast<sockaddr *>(&endereco), tamanho) == 0
            && ::listen(socket, 16) == 0
            && ::getsockname(socket, reinterpret_cast<sockaddr *>(&endereco), &tamanho) == 0)
            porta = ntohs(endereco.sin_port);
    }
    ~ServidorMudo() { ::close(socket); }
};

// Another store for the life of this object: the connection string names it and the module's
// session is closed, so its next call connects there; the test store again afterwards.
struct OutraLoja
{
    const QByteArray antes = qgetenv("QEL_CONEXAO");
    explicit OutraLoja(const QByteArray &conexao) { troca(conexao); }
    ~OutraLoja() { troca(antes); }
    static void troca(const QByteArray &conexao)
    {
        qputenv("QEL_CONEXAO", conexao);
        rdmRegVendaManual->adcRegVendaManual.setConnected(false);
    }
};

} // namespace

class TestHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTerminal(); }
    void init() { stDtEmissao.clear(); }

    // The keypads fill order number, series and sub-series; a cancelled order keypad clears
    // the order number, and each handler takes the focus to its field.
    void keypadsFillTheDocumentFields();
    // The calendar's date counts for the rows only when it is not later than today; a
    // cancelled calendar leaves no date behind and no conversion error escapes.
    void calendarDates();
    // Typed dates: today passes, tomorrow and impossible dates are refused, and what
    // stDtEmissao keeps after each refusal.
    void typedDates();
    // Table numbers: zero clears silently, five digits are blocked, a short number is found
    // in its four-digit form with its room, a table not open is refused.
    void tableNumbers();
    // A cancelled table keypad still validates whatever the keypad left in its buffer.
    void tableKeypadValidatesItsBuffer();
    // A slip already recorded is told at the header, with when, where, by whom and for how
    // much, the focus back on the order; another sub-series, or a store that cannot answer,
    // lets the header go on.
    void recordedSlipIsToldAtTheHeader_data();
    void recordedSlipIsToldAtTheHeader();
    // A store that takes the connection and never answers does not hold the header up: the
    // question gives up within its limit and the header goes on without a word, and while
    // the store owes that answer the next Enter does not wait on it again.
    void silentStoreNeverHoldsTheHeader();
};

void TestHeader::keypadsFillTheDocumentFields()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    Operador op(screen.get());
    services.numeric = {{true, QStringLiteral("4711")}, {false, QString()}};
    op.toca(TfrmRegVenMan::CampoOrdem);
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoOrdem), QString("4711"));
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoOrdem);
    op.toca(TfrmRegVenMan::CampoOrdem);
    QVERIFY(op.legenda(TfrmRegVenMan::CampoOrdem).isEmpty());

    services.alpha = {QStringLiteral("D"), QStringLiteral("U")};
    op.toca(TfrmRegVenMan::CampoSerie);
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoSerie);
    op.toca(TfrmRegVenMan::CampoSubSerie);
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoSubSerie);
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoSerie) + op.legenda(TfrmRegVenMan::CampoSubSerie),
             QString("DU"));
    QCOMPARE(services.calls[2].args, QVariantList({"", "", "", 0}));
    QVERIFY(presenter.calls.isEmpty());
}

void TestHeader::calendarDates()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    Operador op(screen.get());
    services.calendar = {today(), tomorrow(), QString(), QStringLiteral("amanhã")};

    op.toca(TfrmRegVenMan::CampoData);
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoData), today());
    QCOMPARE(stDtEmissao, today());
    QVERIFY(presenter.calls.isEmpty());

    op.toca(TfrmRegVenMan::CampoData);
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0],
             errorCall("Data de Emissão da venda não deve ser maior que a data atual.", "E01"));
    QVERIFY(op.legenda(TfrmRegVenMan::CampoData).isEmpty());
    QVERIFY(stDtEmissao.isEmpty());
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);

    stDtEmissao = today();
    op.toca(TfrmRegVenMan::CampoData); // cancelled: nothing chosen, nothing to say
    QCOMPARE(presenter.calls.size(), 1);
    QVERIFY(op.legenda(TfrmRegVenMan::CampoData).isEmpty());
    QVERIFY(stDtEmissao.isEmpty());

    op.toca(TfrmRegVenMan::CampoData); // a text that is not a date
    QCOMPARE(presenter.calls.size(), 2);
    QCOMPARE(presenter.calls[1], errorCall("Data Inválida.", "E01"));
    QVERIFY(op.legenda(TfrmRegVenMan::CampoData).isEmpty());
    QVERIFY(stDtEmissao.isEmpty());
}

void TestHeader::typedDates()
{
    ScriptedPresenter presenter;
    auto screen = openScreen();
    Operador op(screen.get());
    op.confirma(TfrmRegVenMan::CampoData, today().remove(u'/'));
    QVERIFY(presenter.calls.isEmpty());
    QCOMPARE(stDtEmissao, today());
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoMesa);

    op.confirma(TfrmRegVenMan::CampoData, tomorrow().remove(u'/'));
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0],
             errorCall("Data de Emissão da venda não deve ser maior que a data atual.", "E01"));
    QVERIFY(stDtEmissao.isEmpty()); // refused as later than today: cleared with the caption
    QVERIFY(op.legenda(TfrmRegVenMan::CampoData).isEmpty());
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoData); // back on the date

    stDtEmissao = QStringLiteral("05/05/2020");
    for (const char *invalida : {"0102202", "31022024"}) { // a digit short, no such day
        op.confirma(TfrmRegVenMan::CampoData, QString::fromLatin1(invalida));
        QCOMPARE(presenter.calls.last(), errorCall("Data Inválida.", "E01"));
        QVERIFY(op.legenda(TfrmRegVenMan::CampoData).isEmpty());
        QCOMPARE(stDtEmissao, QString("05/05/2020"));
        QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);
    }
    QCOMPARE(presenter.calls.size(), 3);
    op.enter(); // empty date: no check, the focus moves on
    QCOMPARE(presenter.calls.size(), 3);
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoMesa);
}

void TestHeader::tableNumbers()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    Operador op(screen.get());
    const auto enter = [&](const char *digits) { op.confirma(TfrmRegVenMan::CampoMesa, digits); };
    stCdSala = QStringLiteral("ANTES");
    enter("0");
    enter("00");
    QVERIFY(presenter.calls.isEmpty());
    QVERIFY(op.legenda(TfrmRegVenMan::CampoMesa).isEmpty());

    enter("7");
    QVERIFY(presenter.calls.isEmpty());
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoMesa), QString("0007"));
    QCOMPARE(stCdSala, QString("SAL01"));
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoCodigo);

    enter("20"); // exists, but not open
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0], errorCall("Mesa não cadastrada.", "E01"));
    QVERIFY(op.legenda(TfrmRegVenMan::CampoMesa).isEmpty());
    QCOMPARE(stCdSala, QString("SAL01"));
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoMesa);

    services.numeric = {{true, QStringLiteral("12345")}}; // only a keypad brings five digits
    op.toca(TfrmRegVenMan::CampoMesa);
    QCOMPARE(presenter.calls.size(), 2);
    QCOMPARE(presenter.calls[1],
             errorCall("Operação bloqueada. Código da mesa não deve exceder 4 dígitos.", "E01"));
    QVERIFY(op.legenda(TfrmRegVenMan::CampoMesa).isEmpty());
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);
}

void TestHeader::tableKeypadValidatesItsBuffer()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    Operador op(screen.get());
    stMsg = QStringLiteral("12");
    services.numeric = {{false, QString()}};
    op.toca(TfrmRegVenMan::CampoMesa);
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoMesa);
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoMesa), QString("0012"));
    QCOMPARE(stCdSala, QString("SAL02"));
    QCOMPARE(services.calls[0].args,
             QVariantList({"Reg. de Vendas Manuais", "Nr. da Mesa",
                           "Nr. da Mesa deve ser informado.", 20, 0, 0, 0, 0, 0}));
}

void TestHeader::recordedSlipIsToldAtTheHeader_data()
{
    QTest::addColumn<QString>("subSerie");
    QTest::addColumn<bool>("storeAnswers");
    QTest::addColumn<QString>("warning"); // empty: the header goes on to the date
    QTest::newRow("recorded") << "2" << true
                              << "Venda manual já gravada em 08/12/2026 21:14 no caixa 002 por "
                                 "1001, total R$ 536,16.";
    QTest::newRow("another sub-series") << "3" << true << QString();
    QTest::newRow("store gone") << "2" << false << QString();
}

void TestHeader::recordedSlipIsToldAtTheHeader()
{
    QFETCH(QString, subSerie);
    QFETCH(bool, storeAnswers);
    QFETCH(QString, warning);
    exec("DELETE FROM VENDA");
    exec("INSERT INTO VENDA (CDFILIAL, NRSEQVENDA, CDLOJA, CDCAIXA, NRORDEMVND, NRSERIEVND, "
         "NRSUBSERIEVND, CDOPERADOR, VRTOTVENDA, DTHRGRAVACAO) VALUES ('0001', '0000000001', "
         "'01', '002', '4711', '1', '2', '1001', 536.16, '2026-12-08T21:14:05')");
    ScriptedPresenter presenter;
    auto screen = openScreen();
    Operador op(screen.get());
    // The store gone: the module's session closed and the store's folder nowhere to be found.
    std::optional<OutraLoja> fora;
    if (!storeAnswers)
        fora.emplace("sqlite:/sem/essa/pasta/loja.db");
    for (const QString &campo : {QStringLiteral("4711"), QStringLiteral("1"), subSerie}) {
        op.digita(campo); // order and series pass Enter unasked: no whole document yet
        op.enter();
    }
    exec("DELETE FROM VENDA");

    if (warning.isEmpty()) {
        QVERIFY2(presenter.calls.isEmpty(), qPrintable(presenter.texts().join(u'|')));
        QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);
        return;
    }
    QCOMPARE(presenter.calls, QList<MessageCall>({messageCall(warning, 2, "E01")}));
    for (int campo = TfrmRegVenMan::CampoOrdem; campo <= TfrmRegVenMan::CampoSubSerie; ++campo)
        QVERIFY(op.vermelho(campo));
    QCOMPARE(op.moldura(TfrmRegVenMan::CampoData), QColor(Qt::white));
    op.digita(QStringLiteral("9")); // the focus is back on the order
    QCOMPARE(op.legenda(TfrmRegVenMan::CampoOrdem), QString("47119"));
}

void TestHeader::silentStoreNeverHoldsTheHeader()
{
    ServidorMudo mudo;
    QVERIFY(mudo.porta != 0);
    ScriptedPresenter presenter;
    auto screen = openScreen();
    Operador op(screen.get());
    const OutraLoja muda(
        QStringLiteral("postgresql://qel:qel@127.0.0.1:%1/loja").arg(mudo.porta).toUtf8());

    for (const char *campo : {"4711", "1"}) {
        op.digita(QString::fromLatin1(campo));
        op.enter();
    }
    op.digita(QStringLiteral("2"));
    QElapsedTimer relogio;
    relogio.start();
    op.enter();
    const qint64 primeira = relogio.elapsed();
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoData);
    op.vaiPara(TfrmRegVenMan::CampoOrdem); // round the empty fields, back to the document
    relogio.restart();
    op.enter();
    const qint64 segunda = relogio.elapsed();
    QCOMPARE(op.foco(), TfrmRegVenMan::CampoSerie);
    QVERIFY2(presenter.calls.isEmpty(), qPrintable(presenter.texts().join(u'|')));
    // Waiting on the store took 5 s a key (its connect limit), 12 s once it had a session.
    QVERIFY2(primeira < 2000, qPrintable(QString::number(primeira)));
    QVERIFY2(segunda < 400, qPrintable(QString::number(segunda)));
}

QTEST_MAIN(TestHeader)
#include "tst_header.moc"
