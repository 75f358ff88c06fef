// Request-answer turns between the client and the server for what the user does in the windows,
// counted by a proxy that delays every packet by half a round trip (scripts/bench starts the
// private Firebird 3.0 server and ../shared/tools/fbdelay.py in front of it, at 60 ms unless
// LUMBRA_TURNS_RTT says otherwise). On a real network each turn costs the user a round trip,
// whatever the bytes; isql-fb doing the same work through the same proxy is the yardstick.
//
// One table of 100,000 rows (the other benchmarks' shape: a short memo in one row of ten), made
// once in LUMBRA_TURNS_DATA and kept for the next run. Every action runs through the real
// windows of one main window and one connection: connect, a table editor's first screen, a
// changed row posted, an UPDATE run with "SQL - Execute", the memo editor opened on a blob, a
// listing of 5,000 rows with their memos to a file, the table editor's "last", and "Zatwierdź"
// with a table editor deep in the table and near its top. isql-fb runs its equivalents in one
// session; a probe between its statements (its SHELL command) reads the proxy's counters, so
// its connect, each statement and its exit are counted apart.
//
// The proxy is reached at 127.0.0.1:LUMBRA_TURNS_PORT (default 30632), its control port at
// LUMBRA_TURNS_CONTROL (30633); the server directly at LUMBRA_TEST_SERVER with
// LUMBRA_TEST_PASSWORD, as scripts/firebird-server's "env" prints them.

#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "bench/BenchFixture.h"
#include "bench/RecordingReporter.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/EditorText.h"
#include "ui/FileNameEdit.h"
#include "ui/Navigator.h"
#include "ui/OwnedWindows.h"

#include "../tests/support/ScriptedDialogs.h"
#include "../tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString tableName = QStringLiteral("SREDNIA");
constexpr int tableRows = 100000;
constexpr int listingRows = 5000;

int portFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    return ok ? port : fallback;
}

// Where the server, the proxy and the database are.
struct Place {
    QString server = qEnvironmentVariable("LUMBRA_TEST_SERVER");
    QString password = qEnvironmentVariable("LUMBRA_TEST_PASSWORD");
    int proxyPort = portFromEnvironment("LUMBRA_TURNS_PORT", 30632);
    int controlPort = portFromEnvironment("LUMBRA_TURNS_CONTROL", 30633);
    QString folder = qEnvironmentVariable("LUMBRA_TURNS_DATA",
                                          QDir::tempPath() + QStringLiteral("/lumbra-turns"));

    QString path() const { return QDir(folder).absoluteFilePath(QStringLiteral("turns.fdb")); }
    QString direct() const { return server + QLatin1Char(':') + path(); }
    QString proxied() const { return QStringLiteral("127.0.0.1/%1:%2").arg(proxyPort).arg(path()); }
};

// The proxy's control port: one command a connection, one line of JSON in answer.
class Proxy {
public:
    explicit Proxy(int controlPort) : port_(controlPort) {}

    QJsonObject ask(const QByteArray& command) const {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0) {
            throw std::runtime_error("no socket for the proxy's control port");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket);
            throw std::runtime_error("the delaying proxy does not answer on 127.0.0.1:" +
                                     std::to_string(port_) + ": run this through scripts/bench");
        }
        const QByteArray line = command + '\n';
        qsizetype sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(socket, line.constData() + sent, line.size() - sent, 0);
            if (n <= 0) {
                break;
            }
            sent += n;
        }
        QByteArray answer;
        char buffer[4096];
        while (!answer.endsWith('\n')) {
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, n);
        }
        ::close(socket);
        return QJsonDocument::fromJson(answer).object();
    }

    void reset() const { ask("reset"); }
    double roundTrip() const { return ask("rtt").value("rtt_ms").toDouble(); }
    // The turns since the last reset, once nothing has moved for a while: an answer still on
    // its way is counted.
    qint64 quietTurns() const {
        ask("idle 300 60");
        return ask("stats").value("turns").toInteger();
    }

private:
    int port_;
};

// The probe isql-fb runs between its statements: one line of the proxy's counters appended to
// `file`. isql ends a command at its terminator, so the shell line has none.
QString probeCommand(int controlPort, const QString& file) {
    return QStringLiteral("SHELL bash -c 'exec 3<>/dev/tcp/127.0.0.1/%1 && echo stats >&3 && "
                          "head -n 1 <&3 >>%2';\n")
        .arg(controlPort)
        .arg(file);
}

// One isql-fb session through the proxy doing the equivalents of the window actions.
struct IsqlTurns {
    bool ran = false;
    QString failure;
    qint64 connect = 0;
    qint64 firstThirty = 0;
    qint64 update = 0;
    // The same with SET COUNT ON: isql asks for the rows changed, as the SQL window shows them.
    qint64 countedUpdate = 0;
    qint64 commit = 0;
    qint64 blob = 0;
    qint64 listing = 0;
    // Every row without opening the blobs (SET BLOBDISPLAY OFF): as the table editor's "last".
    qint64 allRows = 0;
    qint64 exit = 0;
};

// What a window action cost, for the table at the end.
struct Outcome {
    std::string action;
    qint64 turns = 0;
    double seconds = 0;
    std::string detail;
    std::string isqlWork;
    std::optional<qint64> isqlTurns;
};

// The main window with its data module, as the program starts them; the windows it opens are
// found among the top-level widgets.
struct Session {
    Place place;
    Proxy proxy{place.controlPort};
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TFormMain form;
    TDM dm{{QString::fromLatin1(ClientLibrary::defaultFileName), folder.path(),
            systemCodec(QLocale(QLocale::Polish)),
            folder.filePath(QStringLiteral("password.key"))}};
    OwnedWindows windows;
    std::vector<Outcome> outcomes;
    std::optional<IsqlTurns> isql;
    // Whether the connect negotiated wire encryption, as the proxy's log shows it.
    std::optional<bool> wireEncrypted;

    Session() {
        form.setDataModule(&dm);
        form.setWindowOwner(&windows);
        form.fn_ib->setText(place.proxied());
        form.e_Pass->setText(place.password);
        form.show();
    }

    Database& database() { return dm.IBDatabase(); }
};

Session* session = nullptr;

// Posted events, painting and zero timers that the action left behind.
void catchUp() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

struct Measured {
    qint64 turns = 0;
    double seconds = 0;
};

// Where the proxy's log of each action's turns goes (LUMBRA_TURNS_LOG), for a look at what each
// turn asked; the op codes in it are readable only when the wire is not encrypted.
void dumpTurnLog(const QString& name) {
    const QString folder = qEnvironmentVariable("LUMBRA_TURNS_LOG");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        session->proxy.ask("dump " + QDir(folder).absoluteFilePath(name + ".jsonl").toUtf8());
    }
}

// Zeroed counters, the action and what follows from it in the event loop, then the turns once
// the line is quiet; the time is the action's alone.
Measured measure(const QString& name, const std::function<void()>& action) {
    session->proxy.reset();
    QElapsedTimer timer;
    timer.start();
    action();
    catchUp();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const Measured measured{session->proxy.quietTurns(), seconds};
    dumpTurnLog(name);
    return measured;
}

// Anything a window said in a message box means the action did not do what it should.
bool failedWithMessages(benchmark::State& state) {
    const QStringList messages = session->dialogs.messages();
    if (messages.isEmpty()) {
        return false;
    }
    state.SkipWithError(messages.join(QLatin1Char('\n')).toStdString().c_str());
    session->dialogs.clear();
    return true;
}

void record(benchmark::State& state, const std::string& action, const Measured& measured,
            const std::string& detail, const std::string& isqlWork,
            std::optional<qint64> isqlTurns) {
    state.SetIterationTime(measured.seconds);
    state.counters["turns"] = static_cast<double>(measured.turns);
    if (isqlTurns) {
        state.counters["isql_turns"] = static_cast<double>(*isqlTurns);
    }
    session->outcomes.push_back(
        {action, measured.turns, measured.seconds, detail, isqlWork, isqlTurns});
}

// The table, made on the server directly (no delay) unless a complete one is there.
bool tableIsComplete(const Place& place) {
    if (!QFileInfo::exists(place.path())) {
        return false;
    }
    try {
        Database database(testLibrary(), TextCodec::utf8());
        Transaction work(database, Transaction::sharedParameterBlock());
        database.setDefaultTransaction(&work);
        database.setParameters(
            {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + place.password});
        database.setDatabaseName(place.direct());
        database.prepareForWork();
        qint64 rows = 0;
        {
            Statement count(database, work);
            count.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + tableName);
            count.execute();
            if (count.fetch()) {
                rows = count.columns().integer(0);
            }
        }
        database.disconnect();
        return rows == tableRows;
    } catch (const DatabaseError&) {
        return false;
    }
}

void makeTable(const Place& place) {
    QDir().mkpath(place.folder);
    QFile::remove(place.path());
    ClientLibrary& library = testLibrary();
    const QByteArray create =
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2' PAGE_SIZE 8192 "
                       "DEFAULT CHARACTER SET WIN1250")
            .arg(place.direct(), place.password)
            .toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_tr_handle transaction = 0;
    library.isc_dsql_execute_immediate(status, &handle, &transaction, 0, create.constData(), 3,
                                       nullptr);
    checkStatus(library, status, TextCodec::utf8());
    library.isc_detach_database(status, &handle);
    checkStatus(library, status, TextCodec::utf8());

    // The generator's text is UTF-8.
    Database database(library, TextCodec::utf8());
    Transaction work(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&work);
    database.setParameters({QStringLiteral("user_name=SYSDBA"),
                            QStringLiteral("password=") + place.password,
                            QStringLiteral("lc_ctype=UTF8")});
    database.setDatabaseName(place.direct());
    for (const QString& statement :
         {benchTableDefinition(tableName), benchRowGenerator(tableName, tableRows)}) {
        database.execute(statement);
        work.commit();
    }
    database.disconnect();
}

// isql-fb's session, run once; each of its statements between two probes.
const IsqlTurns& isqlTurns() {
    if (session->isql) {
        return *session->isql;
    }
    IsqlTurns result;
    QTemporaryDir folder;
    const QString probes = folder.filePath(QStringLiteral("probes.jsonl"));
    const QString probe = probeCommand(session->place.controlPort, probes);
    const QString script =
        probe + QStringLiteral("SELECT FIRST 30 * FROM %1;\n").arg(tableName) + probe +
        QStringLiteral("UPDATE %1 SET KWOTA = 8.75 WHERE ID = 7;\n").arg(tableName) + probe +
        QStringLiteral("SET COUNT ON;\nUPDATE %1 SET KWOTA = 8.5 WHERE ID = 8;\nSET COUNT OFF;\n")
            .arg(tableName) +
        probe + QStringLiteral("COMMIT;\n") + probe +
        QStringLiteral("SELECT NOTATKA FROM %1 WHERE ID = 10;\n").arg(tableName) + probe +
        QStringLiteral("SELECT FIRST %1 * FROM %2;\n").arg(listingRows).arg(tableName) + probe +
        QStringLiteral("SET BLOBDISPLAY OFF;\nSELECT * FROM %1;\n").arg(tableName) + probe;
    const QString scriptFile = folder.filePath(QStringLiteral("turns.sql"));
    QFile out(scriptFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(script.toUtf8()) < 0) {
        result.failure = QStringLiteral("cannot write the isql-fb script");
        session->isql = result;
        return *session->isql;
    }
    out.close();

    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), session->place.password);
    isql.setProcessEnvironment(environment);
    session->proxy.reset();
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"),
                QStringLiteral("WIN1250"), QStringLiteral("-i"), scriptFile, QStringLiteral("-o"),
                folder.filePath(QStringLiteral("isql.txt")), session->place.proxied()});
    isql.waitForFinished(-1);
    const qint64 total = session->proxy.quietTurns();
    dumpTurnLog(QStringLiteral("isql"));
    const QByteArray errors = isql.readAllStandardError();
    QFile read(probes);
    std::vector<qint64> marks;
    if (read.open(QIODevice::ReadOnly)) {
        while (!read.atEnd()) {
            marks.push_back(
                QJsonDocument::fromJson(read.readLine()).object().value("turns").toInteger());
        }
    }
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || marks.size() != 8) {
        result.failure = QStringLiteral("isql-fb failed (%1 probes): %2")
                             .arg(marks.size())
                             .arg(QString::fromLocal8Bit(errors).trimmed());
    } else {
        result.ran = true;
        result.connect = marks[0];
        result.firstThirty = marks[1] - marks[0];
        result.update = marks[2] - marks[1];
        result.countedUpdate = marks[3] - marks[2];
        result.commit = marks[4] - marks[3];
        result.blob = marks[5] - marks[4];
        result.listing = marks[6] - marks[5];
        result.allRows = marks[7] - marks[6];
        result.exit = total - marks[7];
    }
    session->isql = result;
    return *session->isql;
}

std::optional<qint64> isqlPart(qint64 IsqlTurns::*part) {
    const IsqlTurns& turns = isqlTurns();
    if (!turns.ran) {
        return std::nullopt;
    }
    return turns.*part;
}

template <class Window>
std::vector<Window*> windowsOfKind() {
    std::vector<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr) {
            found.push_back(window);
        }
    }
    return found;
}

// A window the click opened.
template <class Window>
Window* openedBy(QPushButton* button) {
    const std::vector<Window*> before = windowsOfKind<Window>();
    QTest::mouseClick(button, Qt::LeftButton);
    catchUp();
    for (Window* window : windowsOfKind<Window>()) {
        if (std::find(before.begin(), before.end(), window) == before.end()) {
            return window;
        }
    }
    return nullptr;
}

void ensureConnected() {
    if (!session->database().isConnected()) {
        QTest::mouseClick(session->form.b_open, Qt::LeftButton);
        catchUp();
    }
}

// Only the windows an action needs are open: every open dataset is read again after a commit.
void closeOtherWindows() {
    session->windows.destroyAll();
    catchUp();
}

TFormTablica* openTableEditor() {
    ensureConnected();
    session->form.ComboBox_Tables->setEditText(tableName);
    return openedBy<TFormTablica>(session->form.b_OpenTable);
}

TFormTablica* tableEditor() {
    const std::vector<TFormTablica*> open = windowsOfKind<TFormTablica>();
    return open.empty() ? openTableEditor() : open.back();
}

TForm_kwSQL* sqlWindow() {
    const std::vector<TForm_kwSQL*> open = windowsOfKind<TForm_kwSQL>();
    if (!open.empty()) {
        return open.back();
    }
    ensureConnected();
    return openedBy<TForm_kwSQL>(session->form.b_SQL);
}

int columnNamed(const TFormTablica& window, const QString& name) {
    const std::vector<Field>& fields = window.IBTable->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The cell's text changed in a way that can be changed back on the next run.
QString changedName(const QString& name) {
    return name.endsWith(QLatin1Char('*')) ? name.chopped(1) : name + QLatin1Char('*');
}

// Types a new NAZWA into the grid's row and leaves it in editing, as the cell editor does.
void changeName(TFormTablica& window, int row) {
    const int column = columnNamed(window, QStringLiteral("NAZWA"));
    const QModelIndex index = window.DataSource1->index(row, column);
    window.DBGrid->setCurrentIndex(index);
    window.DataSource1->setData(index, changedName(index.data().toString()), Qt::EditRole);
}

void press(TFormTablica& window, Navigator::Button button) {
    QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
}

QString currentId(const TFormTablica& window) {
    const int row = window.IBTable->currentRow();
    return row < 0 ? QString() : window.IBTable->displayText(row, columnNamed(window, "ID"));
}

void BM_Turns_Connect(benchmark::State& state) {
    for (auto _ : state) {
        closeOtherWindows();
        if (session->database().isConnected()) {
            QTest::mouseClick(session->form.b_Close, Qt::LeftButton);
            catchUp();
        }
        const Measured measured =
            measure("connect", [] { QTest::mouseClick(session->form.b_open, Qt::LeftButton); });
        if (failedWithMessages(state)) {
            return;
        }
        if (!session->database().isConnected()) {
            state.SkipWithError("not connected");
            return;
        }
        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("connect.jsonl"));
        session->proxy.ask("dump " + log.toUtf8());
        QFile read(log);
        if (read.open(QIODevice::ReadOnly)) {
            session->wireEncrypted = read.readAll().contains("\"req\": \"crypt\"");
        }
        record(state, "connect (Otwórz, with the list of tables)", measured, "", "connect",
               isqlPart(&IsqlTurns::connect));
    }
}

void BM_Turns_TableFirstScreen(benchmark::State& state) {
    for (auto _ : state) {
        closeOtherWindows();
        ensureConnected();
        session->form.ComboBox_Tables->setEditText(tableName);
        TFormTablica* window = nullptr;
        const Measured measured = measure(
            "first-screen", [&] { window = openedBy<TFormTablica>(session->form.b_OpenTable); });
        if (failedWithMessages(state)) {
            return;
        }
        if (window == nullptr) {
            state.SkipWithError("no table editor");
            return;
        }
        record(state, "table editor: open, first screen", measured,
               std::to_string(window->IBTable->rowCount()) + " rows in the grid",
               "SELECT FIRST 30 * (shows 3 memos)", isqlPart(&IsqlTurns::firstThirty));
    }
}

void BM_Turns_PostChangedRow(benchmark::State& state) {
    for (auto _ : state) {
        TFormTablica* window = tableEditor();
        const Measured edit = measure("post-typing", [&] { changeName(*window, 2); });
        const Measured post = measure("post", [&] { press(*window, Navigator::Post); });
        if (failedWithMessages(state)) {
            return;
        }
        if (window->IBTable->state() != Dataset::State::Browse) {
            state.SkipWithError("the row was not posted");
            return;
        }
        record(state, "table editor: change a cell, post", {edit.turns + post.turns, post.seconds},
               "typing " + std::to_string(edit.turns) + ", post " + std::to_string(post.turns),
               "UPDATE (no commit)", isqlPart(&IsqlTurns::update));
    }
}

void BM_Turns_SqlExecuteUpdate(benchmark::State& state) {
    for (auto _ : state) {
        TForm_kwSQL* window = sqlWindow();
        window->Memo_SQL->setPlainText(
            QStringLiteral("UPDATE %1 SET KWOTA = 6.25 WHERE ID = 5").arg(tableName));
        const Measured measured =
            measure("sql-execute", [&] { QTest::mouseClick(window->Button_SQL, Qt::LeftButton); });
        if (failedWithMessages(state)) {
            return;
        }
        if (window->Query_AK->report().affectedRows != 1) {
            state.SkipWithError("the UPDATE did not change one row");
            return;
        }
        record(state, "SQL window: Execute a one-row UPDATE", measured, "savepoint for Cofnij 1",
               "UPDATE, SET COUNT ON", isqlPart(&IsqlTurns::countedUpdate));
    }
}

void BM_Turns_MemoOpen(benchmark::State& state) {
    for (auto _ : state) {
        TFormTablica* window = tableEditor();
        const int column = columnNamed(*window, QStringLiteral("NOTATKA"));
        window->DBGrid->setCurrentIndex(window->DataSource1->index(0, column));
        catchUp();
        Measured opened;
        QString text;
        QElapsedTimer timer;
        session->dialogs.whileModal([&](QDialog& dialog) {
            catchUp();
            opened.seconds = timer.nsecsElapsed() / 1e9;
            opened.turns = session->proxy.quietTurns();
            text = editorText(*static_cast<TFormMemo&>(dialog).DBMemo->document());
        });
        const Measured whole = measure("memo", [&] {
            timer.start();
            QTest::mouseClick(window->b_Editmemo, Qt::LeftButton);
        });
        if (failedWithMessages(state)) {
            return;
        }
        if (!text.startsWith(QStringLiteral("Notatka do wiersza"))) {
            state.SkipWithError("the memo editor did not show the memo");
            return;
        }
        record(state, "memo editor: open on a text blob", opened,
               "closing it: " + std::to_string(whole.turns - opened.turns),
               "SELECT NOTATKA ... WHERE ID = 10", isqlPart(&IsqlTurns::blob));
    }
}

void BM_Turns_Listing5000(benchmark::State& state) {
    QTemporaryDir folder;
    for (auto _ : state) {
        TForm_kwSQL* window = sqlWindow();
        window->Memo_SQL->setPlainText(
            QStringLiteral("SELECT FIRST %1 * FROM %2").arg(listingRows).arg(tableName));
        const Measured open = measure(
            "listing-open", [&] { QTest::mouseClick(window->Button_OpenSQL, Qt::LeftButton); });
        const QString file = folder.filePath(QStringLiteral("listing.txt"));
        session->dialogs.answerSaveFile(file);
        const Measured save =
            measure("listing", [&] { QTest::mouseClick(window->Button_Save, Qt::LeftButton); });
        if (failedWithMessages(state)) {
            return;
        }
        if (window->Query_AK->rowCount() != listingRows || QFileInfo(file).size() == 0) {
            state.SkipWithError("the listing was not written");
            return;
        }
        record(state, "SQL window: Otwórz + listing of 5,000 rows with memos to a file",
               {open.turns + save.turns, open.seconds + save.seconds},
               "open " + std::to_string(open.turns) + ", listing " + std::to_string(save.turns),
               "SELECT FIRST 5000 * (to a file)", isqlPart(&IsqlTurns::listing));
    }
}

void BM_Turns_TableLast(benchmark::State& state) {
    for (auto _ : state) {
        closeOtherWindows();
        TFormTablica* window = openTableEditor();
        const int before = window->IBTable->rowCount();
        const Measured measured = measure("last", [&] { press(*window, Navigator::Last); });
        const int rows = window->IBTable->rowCount() - before;
        if (failedWithMessages(state)) {
            return;
        }
        if (!window->IBTable->isLast()) {
            state.SkipWithError("not on the last row");
            return;
        }
        state.counters["rows_per_turn"] =
            measured.turns > 0 ? static_cast<double>(rows) / measured.turns : 0.0;
        char detail[96];
        std::snprintf(detail, sizeof detail, "%d rows more, %.0f a turn", rows,
                      measured.turns > 0 ? static_cast<double>(rows) / measured.turns : 0.0);
        record(state, "table editor: last (100,000 rows)", measured, detail,
               "SELECT * (memos not shown)", isqlPart(&IsqlTurns::allRows));
    }
}

// "Zatwierdź" in the main window after a change posted in the only table editor, which stands
// on `row` (from 0) and must stand there again afterwards.
void commitWithEditorOn(benchmark::State& state, int row, const std::string& action) {
    for (auto _ : state) {
        // The editor that "last" left at the end is reused: reading every row again costs minutes.
        std::vector<TFormTablica*> open = windowsOfKind<TFormTablica>();
        TFormTablica* window = nullptr;
        if (open.size() == 1 && open.front()->IBTable->rowCount() > row &&
            !open.front()->IBTable->hasRowsBefore() && windowsOfKind<TForm_kwSQL>().empty()) {
            window = open.front();
        } else {
            closeOtherWindows();
            window = openTableEditor();
            if (row >= window->IBTable->rowCount()) {
                press(*window, Navigator::Last);
                catchUp();
            }
        }
        window->DBGrid->setCurrentIndex(window->DataSource1->index(row, 0));
        changeName(*window, row);
        press(*window, Navigator::Post);
        catchUp();
        const QString id = currentId(*window);
        const Measured measured = measure(QStringLiteral("commit-on-row-%1").arg(row + 1), [] {
            QTest::mouseClick(session->form.b_Commit, Qt::LeftButton);
        });
        if (failedWithMessages(state)) {
            return;
        }
        if (currentId(*window) != id) {
            state.SkipWithError(("the table editor left its row: ID " + id.toStdString() +
                                 " before, " + currentId(*window).toStdString() + " after")
                                    .c_str());
            return;
        }
        record(state, action, measured, "", "COMMIT", isqlPart(&IsqlTurns::commit));
    }
}

void BM_Turns_CommitEditorOnRow99997(benchmark::State& state) {
    commitWithEditorOn(state, tableRows - 4, "Zatwierdź, table editor on row 99,997");
}

void BM_Turns_CommitEditorOnRow3(benchmark::State& state) {
    commitWithEditorOn(state, 2, "Zatwierdź, table editor on row 3");
}

// The text padded to `width` characters (printf would count bytes).
std::string padded(const std::string& text, int width) {
    const QString characters = QString::fromStdString(text);
    return (characters +
            QString(std::max<qsizetype>(0, width - characters.size()), QLatin1Char(' ')))
        .toStdString();
}

void printTable(double roundTrip) {
    std::printf("\nClient/server turns at a %.0f ms round trip (each costs the user one round "
                "trip)",
                roundTrip);
    if (session->wireEncrypted) {
        std::printf(", wire encryption %s", *session->wireEncrypted ? "on" : "off");
    }
    std::printf("\n\n%s %6s %9s   %s %6s   %s\n", padded("action in the windows", 64).c_str(),
                "turns", "time", padded("isql-fb doing the same", 34).c_str(), "turns", "detail");
    for (const Outcome& outcome : session->outcomes) {
        const std::string isql =
            outcome.isqlTurns ? std::to_string(*outcome.isqlTurns) : std::string("-");
        std::printf("%s %6lld %7.2f s   %s %6s   %s\n", padded(outcome.action, 64).c_str(),
                    static_cast<long long>(outcome.turns), outcome.seconds,
                    padded(outcome.isqlWork, 34).c_str(), isql.c_str(), outcome.detail.c_str());
    }
    if (session->isql) {
        if (session->isql->ran) {
            std::printf("\nisql-fb's own connect took %lld turns and its exit %lld; its UPDATE "
                        "and COMMIT of one row %lld + %lld.\n",
                        static_cast<long long>(session->isql->connect),
                        static_cast<long long>(session->isql->exit),
                        static_cast<long long>(session->isql->update),
                        static_cast<long long>(session->isql->commit));
        } else {
            std::printf("\n%s\n", session->isql->failure.toLocal8Bit().constData());
        }
    }
}

std::map<std::string, double> seconds;

} // namespace

BENCHMARK(BM_Turns_Connect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_TableFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_PostChangedRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_SqlExecuteUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_MemoOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_Listing5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_TableLast)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Turns_CommitEditorOnRow99997)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_Turns_CommitEditorOnRow3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Place place;
    if (place.server.isEmpty()) {
        std::fprintf(stderr, "turns_bench: no server (LUMBRA_TEST_SERVER): run it through "
                             "scripts/bench\n");
        return 1;
    }
    double roundTrip = 0;
    try {
        roundTrip = Proxy(place.controlPort).roundTrip();
        QElapsedTimer timer;
        timer.start();
        if (!tableIsComplete(place)) {
            makeTable(place);
            std::printf("made %d rows in %s in %.1f s\n", tableRows,
                        place.path().toLocal8Bit().constData(), timer.elapsed() / 1000.0);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "turns_bench: %s\n", error.what());
        return 1;
    }
    std::printf("turns through the proxy at 127.0.0.1:%d, round trip %.0f ms\n", place.proxyPort,
                roundTrip);
    {
        Session made;
        session = &made;
        RecordingReporter reporter(seconds);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printTable(roundTrip);
        session->windows.destroyAll();
        session = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
