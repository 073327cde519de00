// Random flasher output, cut into random reads, against a model of the rules
// written here from the rules themselves: for every stream the log must hold
// the lines the model says, and the bar must stay within 0 to 100 and end
// where the model says.
//
// The window decodes in the local 8-bit encoding (UTF-8 on Unix, the ANSI code
// page on Windows), and so does the model; the Windows tests run this under a
// code page of one byte per character (1252) and one of two (932).

#include "LocalText.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <limits>
#include <random>

static const int CASES = 1000;
static const unsigned SEED = 20240611;

namespace {

using Stage = MainWindow::Stage;

// The model: which lines reach the log, and where the bar stands.
struct Model
{
    int logged = 0;
    int bar = 0;

    void line(const QString &raw)
    {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            return;
        const QString lo = line.toLower();

        // The first phrase that matches sets its stage; every stage but
        // programming puts the bar at the stage's own value.
        struct Phrase
        {
            bool anywhere;
            const char *text;
            int bar; // -1: the programming stage, which leaves the bar alone
        };
        static const Phrase PHRASES[] = {
                {true, "checking bootloader", 5},
                {true, "no response, retrying", 8},
                {true, "starting bootloader via http", 10},
                {true, "waiting for bootloader", 14},
                {false, "bootloader ", 20},
                {false, "erase flash", 30},
                {false, "restart bootloader", 45},
                {false, "program flash", -1},
                {false, "start application", 97},
        };
        for (const Phrase &phrase : PHRASES) {
            const QLatin1String text(phrase.text);
            if (phrase.anywhere ? lo.contains(text) : lo.startsWith(text)) {
                if (phrase.bar >= 0)
                    bar = phrase.bar;
                break;
            }
        }

        static const QRegularExpression progress(
                QStringLiteral(R"(programming:\s*(\d+)/(\d+)\s*\((\d+)%\))"));
        const QRegularExpressionMatch m = progress.match(line);
        if (!m.hasMatch()) {
            ++logged;
            return;
        }
        const qint64 pct = percentage(m.captured(3));
        const qint64 barVal = pct * 45 / 100 + 50;
        if (barVal >= 0 && barVal <= 100)
            bar = int(barVal);
        if (pct % 10 == 0)
            ++logged;
    }

    // A percentage that does not fit an int counts as 0.
    static qint64 percentage(const QString &digits)
    {
        qint64 value = 0;
        for (const QChar c : digits) {
            value = value * 10 + c.digitValue();
            if (value > std::numeric_limits<int>::max())
                return 0;
        }
        return value;
    }
};

class StreamMaker
{
public:
    explicit StreamMaker(unsigned seed)
        : m_gen(seed)
    { }

    QByteArray stream()
    {
        QByteArray out;
        const int lines = pick(0, 25);
        for (int i = 0; i < lines; ++i) {
            out += line();
            out += pick(0, 5) == 0 ? "\r\n" : "\n";
        }
        if (pick(0, 1) == 0)
            out += line(); // the last line without a line feed
        return out;
    }

    // Where the stream is cut into reads: nowhere, anywhere, or after every byte.
    QList<qsizetype> cuts(qsizetype size)
    {
        QList<qsizetype> at;
        if (size < 2)
            return at;
        if (pick(0, 9) == 0) {
            for (qsizetype i = 1; i < size; ++i)
                at << i;
            return at;
        }
        const int count = pick(0, 30);
        for (int i = 0; i < count; ++i)
            at << pick(1, int(size - 1));
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_gen); }

    QByteArray number()
    {
        static const char *const EDGES[] = {"0",
                                            "10",
                                            "100",
                                            "113",
                                            "114",
                                            "47721858",
                                            "47721859",
                                            "95443718",
                                            "2147483647",
                                            "2147483648",
                                            "4294967296",
                                            "00000000070",
                                            "9999999999999999999999"};
        switch (pick(0, 3)) {
        case 0: return QByteArray::number(pick(0, 100));
        case 1: return QByteArray::number(pick(0, 10) * 10);
        case 2: return QByteArray::number(pick(0, std::numeric_limits<int>::max()));
        default: return EDGES[pick(0, int(std::size(EDGES)) - 1)];
        }
    }

    QByteArray blanks() { return QByteArray(pick(0, 2), ' ') + (pick(0, 4) == 0 ? "\t" : ""); }

    QByteArray randomCase(QByteArray text)
    {
        for (char &c : text) {
            if (pick(0, 3) == 0)
                c = char(pick(0, 1) ? QChar::toUpper(uchar(c)) : QChar::toLower(uchar(c)));
        }
        return text;
    }

    QByteArray randomBytes()
    {
        // Any byte but the line feed. Three-byte sequences that the log's
        // document takes for paragraph ends are left out: tst_badoutput marks
        // that fault on its own.
        QByteArray bytes;
        const int length = pick(1, 24);
        while (bytes.size() < length) {
            const char b = char(pick(0, 255));
            if (b != '\n')
                bytes += b;
        }
        const QString text = LocalText::decode(bytes);
        if (text.contains(QChar(QChar::ParagraphSeparator)) || text.contains(QChar(0xfdd0))
            || text.contains(QChar(0xfdd1)))
            return randomBytes();
        return bytes;
    }

    QByteArray line()
    {
        static const char *const PHRASES[] = {"Checking bootloader at 10.0.0.7",
                                              "No response, retrying",
                                              "Starting bootloader via HTTP",
                                              "Timeout waiting for bootloader",
                                              "Bootloader 3.1 ready",
                                              "Bootloader error: no answer",
                                              "Bootloader:ok",
                                              "Erase flash",
                                              "Restart bootloader",
                                              "Program flash 64 blocks",
                                              "Start application",
                                              "Starting application",
                                              "pre checking bootloader post"};
        static const char *const OTHERS[] = {"warning: low voltage",
                                             "Retrying in 2 s",
                                             "error: timeout",
                                             "Write FAILED",
                                             "block 3 error: crc",
                                             "programming: 1200 lines",
                                             "Gr\xc3\xbc\xc3\x9f"
                                             "e \xe6\xb8\xa9\xe5\xba\xa6 \xf0\x9f\x8e\x89",
                                             "hello"};
        switch (pick(0, 9)) {
        case 0:
        case 1:
            return blanks() + randomCase(PHRASES[pick(0, int(std::size(PHRASES)) - 1)]) + blanks();
        case 2:
        case 3:
        case 4: {
            QByteArray progress = QByteArray(pick(0, 4) == 0 ? "flash " : "")
                    + (pick(0, 9) == 0 ? "Programming:" : "programming:") + blanks() + number()
                    + "/" + number() + blanks() + "(" + number() + "%)";
            if (pick(0, 5) == 0) // a progress display rewriting its line
                progress += "\rprogramming: " + number() + "/" + number() + " (" + number() + "%)";
            return blanks() + progress + blanks();
        }
        case 5: // as a flasher on this system writes it
            return LocalText::encode(
                    QString::fromUtf8(OTHERS[pick(0, int(std::size(OTHERS)) - 1)]));
        case 6: return blanks() + (pick(0, 1) ? "\r" : "");
        case 7: return randomBytes();
        default:
            return randomCase(PHRASES[pick(0, int(std::size(PHRASES)) - 1)]) + " " + randomBytes();
        }
    }

    std::mt19937 m_gen;
};

QString printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7f && c != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

class tst_StreamProperty : public QObject
{
    Q_OBJECT

private slots:
    void randomStreamsRandomCuts();
};

void tst_StreamProperty::randomStreamsRandomCuts()
{
    MainWindow w;
    MainWindowProbe p(w);
    StreamMaker maker(SEED);
    qint64 lines = 0;
    qint64 reads = 0;

    for (int n = 1; n <= CASES; ++n) {
        const QByteArray stream = maker.stream();
        const QList<qsizetype> cuts = maker.cuts(stream.size());
        const QString which = QStringLiteral("case %1 of seed %2: \"%3\"")
                                      .arg(n)
                                      .arg(SEED)
                                      .arg(printable(stream));

        // As a new run would leave the window.
        p.logView()->clear();
        p.progressBar()->setValue(0);
        p.setStage(Stage::Idle);

        qsizetype from = 0;
        for (qsizetype to : cuts + QList<qsizetype>{stream.size()}) {
            p.receiveChunk(stream.mid(from, to - from));
            from = to;
            ++reads;
            const int bar = p.progressBar()->value();
            QVERIFY2(bar >= 0 && bar <= 100, qPrintable(which));
        }

        // The last line without a line feed waits for the end of the run.
        const qsizetype tailStart = stream.lastIndexOf('\n') + 1;
        Model complete;
        for (const QByteArray &piece : stream.first(tailStart).split('\n'))
            complete.line(LocalText::decode(piece));
        Model model = complete;
        model.line(LocalText::decode(stream.sliced(tailStart)));
        lines += stream.count('\n') + (tailStart < stream.size() ? 1 : 0);

        QVERIFY2(p.progressBar()->value() == complete.bar,
                 qPrintable(QStringLiteral("bar at %1, %2 expected; %3")
                                    .arg(p.progressBar()->value())
                                    .arg(complete.bar)
                                    .arg(which)));
        QVERIFY2(logEntries(p.logView()).size() == complete.logged,
                 qPrintable(QStringLiteral("%1 entries before the end, %2 expected; %3")
                                    .arg(logEntries(p.logView()).size())
                                    .arg(complete.logged)
                                    .arg(which)));
        p.finish(0, QProcess::NormalExit);
        const qsizetype entries = logEntries(p.logView()).size();
        QVERIFY2(entries == model.logged + 1, // and the closing banner
                 qPrintable(QStringLiteral("%1 entries, %2 expected; %3")
                                    .arg(entries)
                                    .arg(model.logged + 1)
                                    .arg(which)));
        QVERIFY2(p.stage() == Stage::Done, qPrintable(which));
    }
    qInfo("%d streams, %lld lines, cut into %lld reads, decoded in %s: every one as the model "
          "says",
          CASES, lines, reads, qPrintable(LocalText::name()));
}

PELLIX_TEST_MAIN(tst_StreamProperty)
#include "tst_streamproperty.moc"
