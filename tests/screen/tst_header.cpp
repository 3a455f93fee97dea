// The sale header: order number, series and sub-series from the keypads, the issue date from
// the calendar or typed (never later than today), and the table among the store's open ones.
#include "blended.h"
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
    services.numeric = {{true, QStringLiteral("4711")}, {false, QString()}};
    screen->bldNrOrdem->click();
    QCOMPARE(screen->bldNrOrdem->Caption(), QString("4711"));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoOrdem);
    screen->bldNrOrdem->click();
    QVERIFY(screen->bldNrOrdem->Caption().isEmpty());

    services.alpha = {QStringLiteral("D"), QStringLiteral("U")};
    screen->bldNrSerie->click();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoSerie);
    QCOMPARE(screen->Borda2->brushColor(), QColor(Qt::black));
    screen->bldNrSubSerie->click();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoSubSerie);
    QCOMPARE(screen->bldNrSerie->Caption(), QString("D"));
    QCOMPARE(screen->bldNrSubSerie->Caption(), QString("U"));
    QCOMPARE(services.calls[2].args, QVariantList({"", "", "", 0}));
    QVERIFY(presenter.calls.isEmpty());
}

void TestHeader::calendarDates()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    services.calendar = {today(), tomorrow(), QString(), QStringLiteral("amanhã")};

    screen->bldDtEmissao->click();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);
    QCOMPARE(screen->bldDtEmissao->Caption(), today());
    QCOMPARE(stDtEmissao, today());
    QVERIFY(presenter.calls.isEmpty());

    screen->bldDtEmissao->click();
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0],
             errorCall("Data de Emissão da venda não deve ser maior que a data atual.", "E01"));
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QVERIFY(stDtEmissao.isEmpty());
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);

    stDtEmissao = today();
    screen->bldDtEmissao->click(); // cancelled: nothing chosen, nothing to say
    QCOMPARE(presenter.calls.size(), 1);
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QVERIFY(stDtEmissao.isEmpty());

    screen->bldDtEmissao->click(); // a text that is not a date
    QCOMPARE(presenter.calls.size(), 2);
    QCOMPARE(presenter.calls[1], errorCall("Data Inválida.", "E01"));
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QVERIFY(stDtEmissao.isEmpty());
}

void TestHeader::typedDates()
{
    ScriptedPresenter presenter;
    auto screen = openScreen();
    screen->inCampoAtual = TfrmRegVenMan::CampoData;
    type(screen.get(), today().remove(u'/'));
    key(screen.get(), Qt::Key_Return);
    QVERIFY(presenter.calls.isEmpty());
    QCOMPARE(stDtEmissao, today());
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoMesa);

    screen->inCampoAtual = TfrmRegVenMan::CampoData;
    screen->bldDtEmissao->setCaption(QString());
    type(screen.get(), tomorrow().remove(u'/'));
    key(screen.get(), Qt::Key_Return);
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0],
             errorCall("Data de Emissão da venda não deve ser maior que a data atual.", "E01"));
    QVERIFY(stDtEmissao.isEmpty()); // refused as later than today: cleared with the caption
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData); // back on the date

    stDtEmissao = QStringLiteral("05/05/2020");
    screen->bldDtEmissao->setCaption(QStringLiteral("1/2/2024")); // nine characters
    key(screen.get(), Qt::Key_Return);
    QCOMPARE(presenter.calls.size(), 2);
    QCOMPARE(presenter.calls[1], errorCall("Data Inválida.", "E01"));
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QCOMPARE(stDtEmissao, QString("05/05/2020"));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);

    type(screen.get(), QStringLiteral("31022024"));
    QCOMPARE(screen->bldDtEmissao->Caption(), QString("31/02/2024"));
    key(screen.get(), Qt::Key_Return);
    QCOMPARE(presenter.calls.size(), 3);
    QCOMPARE(presenter.calls[2], errorCall("Data Inválida.", "E01"));
    QVERIFY(screen->bldDtEmissao->Caption().isEmpty());
    QCOMPARE(stDtEmissao, QString("05/05/2020"));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);

    key(screen.get(), Qt::Key_Return); // empty date: no check, the focus moves on
    QCOMPARE(presenter.calls.size(), 3);
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoMesa);
}

void TestHeader::tableNumbers()
{
    ScriptedPresenter presenter;
    auto screen = openScreen();
    const auto enter = [&](const QString &digits) {
        screen->inCampoAtual = TfrmRegVenMan::CampoMesa;
        screen->bldNrMesa->setCaption(QString());
        type(screen.get(), digits);
        key(screen.get(), Qt::Key_Return);
    };
    stCdSala = QStringLiteral("ANTES");
    enter(QStringLiteral("0"));
    enter(QStringLiteral("00"));
    QVERIFY(presenter.calls.isEmpty());
    QVERIFY(screen->bldNrMesa->Caption().isEmpty());

    enter(QStringLiteral("7"));
    QVERIFY(presenter.calls.isEmpty());
    QCOMPARE(screen->bldNrMesa->Caption(), QString("0007"));
    QCOMPARE(stCdSala, QString("SAL01"));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoCodigo);

    enter(QStringLiteral("20")); // exists, but not open
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0], errorCall("Mesa não cadastrada.", "E01"));
    QVERIFY(screen->bldNrMesa->Caption().isEmpty());
    QCOMPARE(stCdSala, QString("SAL01"));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoMesa);

    screen->vd_mesa(QStringLiteral("12345")); // only a keypad can bring five digits
    QCOMPARE(presenter.calls.size(), 2);
    QCOMPARE(presenter.calls[1],
             errorCall("Operação bloqueada. Código da mesa não deve exceder 4 dígitos.", "E01"));
    QVERIFY(screen->bldNrMesa->Caption().isEmpty());
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);
}

void TestHeader::tableKeypadValidatesItsBuffer()
{
    ScriptedPresenter presenter;
    FakeServices services;
    auto screen = openScreen();
    stMsg = QStringLiteral("12");
    services.numeric = {{false, QString()}};
    screen->bldNrMesa->click();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoMesa);
    QCOMPARE(screen->bldNrMesa->Caption(), QString("0012"));
    QCOMPARE(stCdSala, QString("SAL02"));
    QCOMPARE(services.calls[0].args,
             QVariantList({"Reg. de Vendas Manuais", "Nr. da Mesa",
                           "Nr. da Mesa deve ser informado.", 20, 0, 0, 0, 0, 0}));
    services.numeric = {{true, QStringLiteral("12345")}};
    screen->bldNrMesa->click();
    QCOMPARE(presenter.calls.size(), 1);
    QCOMPARE(presenter.calls[0].text,
             QString("Operação bloqueada. Código da mesa não deve exceder 4 dígitos."));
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
    // The store gone: the module's session closed and the store's folder nowhere to be found.
    std::optional<OutraLoja> fora;
    if (!storeAnswers)
        fora.emplace("sqlite:/sem/essa/pasta/loja.db");
    screen->bldNrOrdem->setCaption(QStringLiteral("4711"));
    screen->bldNrSerie->setCaption(QStringLiteral("1"));
    screen->inCampoAtual = TfrmRegVenMan::CampoSubSerie;
    type(screen.get(), subSerie);
    key(screen.get(), Qt::Key_Return);
    exec("DELETE FROM VENDA");

    if (warning.isEmpty()) {
        QVERIFY2(presenter.calls.isEmpty(), qPrintable(presenter.texts().join(u'|')));
        QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);
        return;
    }
    QCOMPARE(presenter.calls, QList<MessageCall>({messageCall(warning, 2, "E01")}));
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoOrdem);
    for (TBlendedShape *borda : {screen->borda1, screen->Borda2, screen->Borda3})
        QCOMPARE(borda->brushColor(), QColor(255, 0, 0));
    QCOMPARE(screen->Borda4->brushColor(), QColor(Qt::white));
}

void TestHeader::silentStoreNeverHoldsTheHeader()
{
    ServidorMudo mudo;
    QVERIFY(mudo.porta != 0);
    ScriptedPresenter presenter;
    auto screen = openScreen();
    const OutraLoja muda(
        QStringLiteral("postgresql://qel:qel@127.0.0.1:%1/loja").arg(mudo.porta).toUtf8());

    for (const char *campo : {"4711", "1"}) {
        type(screen.get(), QString::fromLatin1(campo));
        key(screen.get(), Qt::Key_Return);
    }
    type(screen.get(), QStringLiteral("2"));
    QElapsedTimer relogio;
    relogio.start();
    key(screen.get(), Qt::Key_Return);
    const qint64 primeira = relogio.restart();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);
    screen->inCampoAtual = TfrmRegVenMan::CampoSubSerie;
    key(screen.get(), Qt::Key_Return);
    const qint64 segunda = relogio.elapsed();
    QCOMPARE(screen->inCampoAtual, TfrmRegVenMan::CampoData);
    QVERIFY2(presenter.calls.isEmpty(), qPrintable(presenter.texts().join(u'|')));
    // Waiting on the store took 5 s a key (its connect limit), 12 s once it had a session.
    QVERIFY2(primeira < 2000, qPrintable(QString::number(primeira)));
    QVERIFY2(segunda < 400, qPrintable(QString::number(segunda)));
}

QTEST_MAIN(TestHeader)
#include "tst_header.moc"
