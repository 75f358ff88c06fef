// What large blobs cost in memory, measured on the program's own resident set
// (/proc/self/status):
//
//   a blob of 1 GB loaded from a file and saved to a file again through the table editor's
//   "Wczytaj pole z pliku…" and "Zapisz pole do pliku…": the peak above the program's base
//   (goal: under 100 MB);
//   the memo editor opened on a text blob: the peak above the base per byte of the blob (the
//   factor the memo editor's size check assumes).
//
// LUMBRA_BLOB_MB sets the size of the file blob in megabytes (1024 by default).

#include "db/AvailableMemory.h"
#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "tables/BlobColumnWork.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"

#include "../tests/support/ScriptedDialogs.h"
#include "../tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// A line of /proc/self/status in kilobytes: "VmHWM:    12345 kB".
qint64 statusKilobytes(const char* name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name)) {
            return line.simplified().split(' ').value(1).toLongLong();
        }
    }
    return -1;
}

// Starts a new peak from the resident set as it is now.
void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("5");
    }
}

double megabytes(qint64 kilobytes) {
    return static_cast<double>(kilobytes) / 1024.0;
}

// The file's bytes: a pattern with every byte value, written a block at a time.
QByteArray writeFile(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qint64 written = 0, serial = 0; written < size; written += block.size(), ++serial) {
        for (qsizetype i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 7 + serial) & 0xFF);
        }
        file.write(block);
        hash.addData(block);
    }
    return hash.result();
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

std::unique_ptr<TFormTablica> openWindow(Database& database) {
    auto window = std::make_unique<TFormTablica>(database, nullptr);
    window->IBTable->setTableName(QStringLiteral("B"));
    window->IBTable->open();
    window->resize(600, 300);
    window->show();
    QApplication::processEvents();
    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 1));
    return window;
}

void fileRoundTrip(const TestDatabase& db, qint64 size) {
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.bin"));
    const QString out = folder.filePath(QStringLiteral("out.bin"));
    const QByteArray written = writeFile(in, size);

    ScriptedDialogs dialogs;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    auto window = openWindow(database);

    const qint64 base = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    resetPeak();
    timer.start();
    dialogs.answerOpenFile(in);
    window->mi_LoadBlob->trigger();
    const double loadSeconds = timer.elapsed() / 1000.0;
    const qint64 loadPeak = statusKilobytes("VmHWM:");

    resetPeak();
    timer.start();
    dialogs.answerSaveFile(out);
    window->mi_SaveBlob->trigger();
    const double saveSeconds = timer.elapsed() / 1000.0;
    const qint64 savePeak = statusKilobytes("VmHWM:");

    std::printf("blob of %lld MB from a file: %.1f s, peak %.1f MB above the base of %.1f MB "
                "(goal: under 100 MB)\n",
                static_cast<long long>(size >> 20), loadSeconds, megabytes(loadPeak - base),
                megabytes(base));
    std::printf("blob of %lld MB to a file:   %.1f s, peak %.1f MB above the base (goal: under "
                "100 MB)\n",
                static_cast<long long>(size >> 20), saveSeconds, megabytes(savePeak - base));
    std::printf("file saved equals file loaded: %s; messages: %d\n",
                fileHash(out) == written ? "yes" : "NO",
                static_cast<int>(dialogs.messages().size()));
    window.reset();
    database.discard();
}

void memoFactor(const TestDatabase& db, qint64 size) {
    ScriptedDialogs dialogs;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    auto window = openWindow(database);
    // Lines of Polish text in the connection's code page: one byte per character.
    const QByteArray line = database.codec().encode(
        QStringLiteral("Zażółć gęślą jaźń, 0123456789 abcdefghij ABCDEFGHIJ\r\n"));
    window->IBTable->setBlob(2, line.repeated(static_cast<qsizetype>(size / line.size())));
    window->IBTable->post();
    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 2));
    const qint64 blobSize = window->IBTable->readBlob(0, 2).size();

    const qint64 base = statusKilobytes("VmRSS:");
    resetPeak();
    qint64 shown = 0;
    dialogs.whileModal([&](QDialog& dialog) {
        shown = static_cast<TFormMemo&>(dialog).DBMemo->document()->characterCount();
        dialog.close();
    });
    window->setAvailableMemory([] { return std::nullopt; });
    window->b_EditmemoClick();
    const qint64 peak = statusKilobytes("VmHWM:");
    std::printf("memo editor on a text blob of %.1f MB (%lld characters): peak %.1f MB above the "
                "base, %.1f bytes per byte of the blob (the size check assumes %.1f)\n",
                static_cast<double>(blobSize) / (1 << 20), static_cast<long long>(shown),
                megabytes(peak - base), static_cast<double>(peak - base) * 1024 / blobSize,
                memoBytesPerBlobByte);
    window.reset();
    database.discard();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const qint64 fileMegabytes = qEnvironmentVariableIntValue("LUMBRA_BLOB_MB") > 0
                                     ? qEnvironmentVariableIntValue("LUMBRA_BLOB_MB")
                                     : 1024;
    const TestDatabase db{{
        QStringLiteral("CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, DANE BLOB SUB_TYPE "
                       "BINARY, UWAGI BLOB SUB_TYPE TEXT)"),
        QStringLiteral("INSERT INTO B (ID) VALUES (1)"),
    }};
    fileRoundTrip(db, fileMegabytes << 20);
    memoFactor(db, 64 << 20);
    return 0;
}
