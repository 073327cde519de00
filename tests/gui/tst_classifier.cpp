// What one line of flasher output does to the stage, the bar, the label and
// the log.

#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QTest>

using Stage = MainWindow::Stage;

// Feeds flasher output to a MainWindow and checks the stage, bar value, label, bar colour and log
// entries that follow. Each row of the main table gives a starting stage and bar value, one line
// of output and the expected result, so the rules live in the tables and the test bodies only
// replay them. The rows show a line being searched for a stage phrase first and then for a
// progress count, with the log colour coming from words in the line or else from the stage. A
// second, smaller table covers chunks holding several lines or none.
static const char BLUE[] = "#2a7de1";
// The rows expect only blue or green for the bar's chunk, and blue is not used as a log colour.
static const char AMBER[] = "#e6a817";
static const char GREEN[] = "#2ecc71";
static const char CYAN[] = "#4fc3f7";
static const char RED[] = "#e74c3c";
static const char GREY[] = "#d4d4d4";

class tst_Classifier : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row it added.
    void line_data();
    void line();
    void piecesOfAChunk_data();
    void piecesOfAChunk();
};

void tst_Classifier::line_data()
{
    QTest::addColumn<Stage>("stageBefore");
    QTest::addColumn<int>("barBefore");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("label"); // empty: the label the stage before left
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("logColor"); // empty: not logged

    // Qt Test checks every streamed value against the type of its column, so the order and the
    // conversions here must match the addColumn() calls above.
    auto row = [](const char *name, Stage before, int barBefore, const char *output, Stage after,
                  int bar, const char *label, const char *chunk, const char *logColor) {
        QTest::newRow(name) << before << barBefore << QByteArray(output) << after << bar
                            << QString::fromUtf8(label) << QString::fromLatin1(chunk)
                            << QString::fromLatin1(logColor);
    };
    const Stage Idle = Stage::Idle;

    // Stage phrases, in the order they are tried.
    row("checking", Idle, 0, "Checking bootloader at 10.1.1.1", Stage::CheckingBolo, 5,
        "Checking bootloader...", BLUE, AMBER);
    // The line holds two stage phrases; the one tried first decides, so the stage is not Retrying.
    row("checking wins over retrying", Idle, 0, "Checking bootloader... no response, retrying",
        Stage::CheckingBolo, 5, "Checking bootloader...", BLUE, AMBER);
    row("no response", Stage::CheckingBolo, 5, "No response, retrying", Stage::Retrying, 8,
        "Retrying...", BLUE, AMBER);
    row("via http", Stage::Retrying, 8, "Starting bootloader via HTTP", Stage::StartingBoloHTTP, 10,
        "Starting bootloader via HTTP...", BLUE, AMBER);
    row("timeout waiting", Idle, 0, "Timeout waiting for bootloader", Stage::WaitingBolo, 14,
        "Waiting for bootloader...", BLUE, AMBER);
    row("bootloader ready", Stage::WaitingBolo, 14, "Bootloader ready", Stage::BoloReady, 20,
        "Bootloader ready", GREEN, GREEN);
    // "Bootloader" followed by a blank is enough for the ready stage, while "error:" still turns
    // the entry red: stage and log colour are decided separately.
    row("bootloader error", Idle, 0, "Bootloader error: no answer", Stage::BoloReady, 20,
        "Bootloader ready", GREEN, RED);
    row("bootloader without blank", Idle, 0, "Bootloader:ok", Idle, 0, "", BLUE, GREY);
    row("erase flash failed", Stage::BoloReady, 20, "Erase flash failed", Stage::EraseFlash, 30,
        "Erasing flash...", BLUE, RED);
    row("erase, padded, CR LF", Stage::BoloReady, 20, "  Erase flash\r", Stage::EraseFlash, 30,
        "Erasing flash...", BLUE, AMBER);
    // Stages may go backwards, and the bar goes with them, here from 45 down to 30.
    row("back to erase", Stage::RestartBolo, 45, "ERASE FLASH 4 pages", Stage::EraseFlash, 30,
        "Erasing flash...", BLUE, AMBER);
    row("restart", Stage::EraseFlash, 30, "Restart bootloader", Stage::RestartBolo, 45,
        "Restarting bootloader...", BLUE, AMBER);
    // Entering this stage does not move the bar: 45 stays until a percentage arrives.
    row("program flash keeps bar", Stage::RestartBolo, 45, "Program flash 64 blocks",
        Stage::ProgramFlash, 45, "Programming flash...", BLUE, CYAN);
    row("start application", Stage::ProgramFlash, 95, "Start application", Stage::StartApp, 97,
        "Starting application...", GREEN, GREEN);
    row("starting application is no phrase", Stage::ProgramFlash, 95, "Starting application",
        Stage::ProgramFlash, 95, "", BLUE, CYAN);
    row("retrying is no phrase", Stage::EraseFlash, 30, "Retrying in 2 s", Stage::EraseFlash, 30,
        "", BLUE, AMBER);

    // Progress lines.
    row("0%", Stage::RestartBolo, 45, "programming: 0/0 (0%)", Stage::RestartBolo, 50,
        "Programming flash...  0 / 0  (0%)", BLUE, CYAN);
    // 0 to 100 % is spread over 50 to 95 on the bar in integer arithmetic: 51 * 45 / 100 is 22,
    // which gives 72. The label follows this percentage too, but the log takes only multiples of
    // ten.
    row("51% not logged", Stage::ProgramFlash, 50, "programming: 46/90 (51%)", Stage::ProgramFlash,
        72, "Programming flash...  46 / 90  (51%)", BLUE, "");
    row("100%", Stage::ProgramFlash, 90, "programming: 100/100 (100%)", Stage::ProgramFlash, 95,
        "Programming flash...  100 / 100  (100%)", BLUE, CYAN);
    // A percentage above 100 leaves the bar alone but still reaches the label, and the log as well
    // because 150 is a multiple of ten.
    row("150% leaves bar", Stage::ProgramFlash, 61, "programming: 9/9 (150%)", Stage::ProgramFlash,
        61, "Programming flash...  9 / 9  (150%)", BLUE, CYAN);
    row("leading zeros", Stage::ProgramFlash, 50, "programming: 007/010 (070%)",
        Stage::ProgramFlash, 81, "Programming flash...  007 / 010  (70%)", BLUE, CYAN);
    // The progress pattern is case sensitive, unlike the stage phrases, so this is logged as an
    // ordinary line.
    row("capital P is no progress", Stage::ProgramFlash, 61, "Programming: 5/10 (50%)",
        Stage::ProgramFlash, 61, "", BLUE, CYAN);
    row("progress inside a line wins over error", Stage::ProgramFlash, 50,
        "flash programming: 5/10 (50%) error: x", Stage::ProgramFlash, 72,
        "Programming flash...  5 / 10  (50%)", BLUE, CYAN);
    // The phrase sets the stage, then the percentage in the same line replaces the phrase's label
    // and puts the bar at 50 + 25 * 45 / 100 = 61.
    row("phrase then progress", Stage::RestartBolo, 45, "program flash programming: 1/4 (25%)",
        Stage::ProgramFlash, 61, "Programming flash...  1 / 4  (25%)", BLUE, "");
    // Only the first count in a line is used: 11 % gives 50 + 4 = 54, where 22 % would have given
    // 59.
    row("carriage returns do not split", Stage::ProgramFlash, 50,
        "programming: 1/9 (11%)\rprogramming: 2/9 (22%)", Stage::ProgramFlash, 54,
        "Programming flash...  1 / 9  (11%)", BLUE, "");
    row("line count", Stage::ProgramFlash, 55, "programming: 1200 lines", Stage::ProgramFlash, 55,
        "", BLUE, CYAN);
    // pct * 45 wraps a 32-bit int to 14, which would put the bar at 50.
    row("percentage overflowing 32-bit arithmetic", Stage::ProgramFlash, 72,
        "programming: 1/2 (95443718%)", Stage::ProgramFlash, 72,
        "Programming flash...  1 / 2  (95443718%)", BLUE, "");
    // A number that does not fit an int counts as 0, so the bar drops from 72 to 50 and the line
    // is logged as a multiple of ten.
    row("percentage too large for an int", Stage::ProgramFlash, 72,
        "programming: 1/2 (99999999999%)", Stage::ProgramFlash, 50,
        "Programming flash...  1 / 2  (0%)", BLUE, CYAN);

    // Colours of every other line.
    row("warning wins over error", Stage::EraseFlash, 30, "warning: erase failed",
        Stage::EraseFlash, 30, "", BLUE, AMBER);
    // "timeout" is stronger than "error:", which alone would make the entry red.
    row("timeout makes a warning", Stage::EraseFlash, 30, "error: timeout", Stage::EraseFlash, 30,
        "", BLUE, AMBER);
    row("FAILED", Stage::ProgramFlash, 60, "Write FAILED", Stage::ProgramFlash, 60, "", BLUE, RED);
    row("error: anywhere", Stage::ProgramFlash, 60, "block 3 error: crc", Stage::ProgramFlash, 60,
        "", BLUE, RED);
    row("ordinary while idle", Idle, 0, "hello", Idle, 0, "", BLUE, GREY);
    row("ordinary while programming", Stage::ProgramFlash, 60, "hello", Stage::ProgramFlash, 60, "",
        BLUE, CYAN);
    row("ordinary while ready", Stage::BoloReady, 20, "hello", Stage::BoloReady, 20, "", GREEN,
        GREEN);
}

void tst_Classifier::line()
{
    QFETCH(Stage, stageBefore);
    QFETCH(int, barBefore);
    QFETCH(QByteArray, output);
    QFETCH(Stage, stage);
    QFETCH(int, bar);
    QFETCH(QString, label);
    QFETCH(QString, chunk);
    QFETCH(QString, logColor);

    MainWindow w;
    MainWindowProbe p(w);
    p.progressBar()->setValue(barBefore);
    p.setStage(stageBefore);
    // Entering a stage can move the bar by itself, so the row's starting value is set again after
    // it.
    p.progressBar()->setValue(barBefore);
    // Read after setStage(), so a row with an empty label expects the text of its starting stage
    // to survive.
    const QString labelBefore = p.stageLabel()->text();

    // The line feed completes the line; an unfinished piece would be kept back for the output that
    // follows.
    p.feedOutput(output + '\n');

    QCOMPARE(p.stage(), stage);
    QCOMPARE(p.progressBar()->value(), bar);
    QCOMPARE(p.stageLabel()->text(), label.isEmpty() ? labelBefore : label);
    QVERIFY2(p.progressBar()->styleSheet().contains(QStringLiteral("background:") + chunk),
             qPrintable(p.progressBar()->styleSheet()));

    const QList<LogEntry> entries = logEntries(p.logView());
    if (logColor.isEmpty()) {
        QVERIFY(entries.isEmpty());
    } else {
        QCOMPARE(entries.size(), 1);
        // The log shows the line as received, trimmed, not lower-cased.
        QCOMPARE(entries.first().text, QString::fromUtf8(output.trimmed()).replace('\r', ' '));
        QCOMPARE(entries.first().color, logColor);
    }
}

void tst_Classifier::piecesOfAChunk_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("logged");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("line feeds and blanks") << QByteArray("\n \n\t\r\n\n") << QStringList();
    QTest::newRow("several lines")
            << QByteArray("one\n\n  two  \r\nthree\n") << QStringList{"one", "two", "three"};
    // 33 and 66 are not multiples of ten, so of three progress lines only the last is logged.
    QTest::newRow("progress only at tens")
            << QByteArray("programming: 1/3 (33%)\nprogramming: 2/3 (66%)\nprogramming: 3/3 "
                          "(100%)\n")
            << QStringList{"programming: 3/3 (100%)"};
}

void tst_Classifier::piecesOfAChunk()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, logged);

    MainWindow w;
    MainWindowProbe p(w);
    p.feedOutput(chunk);
    QCOMPARE(logTexts(p.logView()), logged);
    // An empty list here stands for a chunk without any line to classify. A row with only unlogged
    // progress, such as 33 %, would fail this check because progress changes the label.
    if (logged.isEmpty()) {
        QCOMPARE(p.stage(), Stage::Idle);
        QCOMPARE(p.stageLabel()->text(), QStringLiteral("Ready"));
    }
}

// The moc output is included after this because a class with Q_OBJECT is defined in a .cpp file.
PELLIX_TEST_MAIN(tst_Classifier)
#include "tst_classifier.moc"
