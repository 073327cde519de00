// The window writes its log through its own fast path. What the pane holds
// must be what appending each entry with QPlainTextEdit::appendHtml() would
// give: the same paragraphs, texts and formats, for any text but those with
// a character that would break the entry in two (tst_badoutput).

#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

static const char SPAN[] =
        "<span style=\"color:%1; font-family:'Courier New',monospace; font-size:9pt;\">%2</span>";

struct Entry
{
    QString text;
    QString color;
};

// A pane set up like the window's, filled the plain way.
static void appendPlain(QPlainTextEdit *pane, const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (e.text.isEmpty())
            continue;
        const QString col = e.color.isEmpty() ? QStringLiteral("#d4d4d4") : e.color;
        pane->appendHtml(QString::fromLatin1(SPAN).arg(col, e.text.toHtmlEscaped()));
    }
}

// Every paragraph's text, block format, block character format and every
// fragment's text and character format, as one comparable description.
static QStringList describe(const QTextDocument *doc)
{
    QStringList out;
    auto props = [](const QTextFormat &f) {
        QStringList kv;
        const QMap<int, QVariant> p = f.properties();
        for (auto it = p.begin(); it != p.end(); ++it)
            kv << QStringLiteral("%1=%2").arg(it.key()).arg(it.value().toString());
        return kv.join(QLatin1Char(','));
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        out << QStringLiteral("block [%1] {%2} {%3}")
                        .arg(b.text(), props(b.blockFormat()), props(b.charFormat()));
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            out << QStringLiteral("  fragment [%1] {%2}")
                            .arg(it.fragment().text(), props(it.fragment().charFormat()));
    }
    return out;
}

class tst_LogDocument : public QObject
{
    Q_OBJECT

private slots:
    void sameAsAppendHtml_data();
    void sameAsAppendHtml();
    void readBecomesOneEditAndOneScroll();
    void readThatLogsNothingLeavesTheViewAlone();
};

void tst_LogDocument::sameAsAppendHtml_data()
{
    QTest::addColumn<QList<Entry>>("entries");

    const QString grey = QStringLiteral("#d4d4d4");
    const QString red = QStringLiteral("#e74c3c");
    auto texts = [&](const QStringList &list, const QString &color) {
        QList<Entry> entries;
        for (const QString &t : list)
            entries.append({t, color});
        return entries;
    };

    QTest::newRow("plain lines") << texts({"Erase flash: 16 pages", "programming: 3/4 (75%)",
                                           "=== Flash started  2026-01-02 03:04:05 ==="},
                                          grey);
    QTest::newRow("blank runs and edges")
            << texts({"a  b   c", "   leading", "trailing   ", "   ", " x ", "a \t b"}, grey);
    QTest::newRow("markup and placeholders")
            << texts({"<b>bold</b>", "<img src=x>", "&amp; &lt;", "\"quoted\" 'single'",
                      "%1 %2 %3%", "<script>alert(1)</script>", "a < b > c & d"},
                     red);
    QTest::newRow("beyond ASCII") << texts(
            {QString::fromUtf8("Gr\u00fc\u00dfe \u6e29\u5ea6 \U0001F680"),
             QString::fromUtf8("nbsp\u00a0nbsp"), QString::fromUtf8("line\u2028separator"),
             QString::fromUtf8("\ufeffbom"), QString::fromUtf8("obj\ufffcect")},
            grey);
    QTest::newRow("control characters")
            << texts({QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), "cr\rinside",
                      "esc\x1b[31mred\x1b[0m", "bell\a", "lf\ninside"},
                     grey);
    QList<Entry> mixed{{"default colour", ""}, {"amber", "#e6a817"},       {"", "#e74c3c"},
                       {"green", "#2ecc71"},   {"again amber", "#e6a817"}, {"named colour", "red"},
                       {"bad colour", "#zz"}};
    QTest::newRow("colours, empty text") << mixed;
    QTest::newRow("long line") << texts({QString(200000, QLatin1Char('y'))}, grey);
}

void tst_LogDocument::sameAsAppendHtml()
{
    QFETCH(QList<Entry>, entries);

    QPlainTextEdit reference;
    reference.setReadOnly(true);
    reference.setFont(QFont(QStringLiteral("Courier New"), 9));
    reference.setStyleSheet(QStringLiteral("background:#1e1e1e; color:#d4d4d4;"));
    appendPlain(&reference, entries);
    const QStringList expected = describe(reference.document());

    // One entry at a time, as the banners are written...
    {
        MainWindow w;
        MainWindowProbe p(w);
        for (const Entry &e : entries)
            p.appendLog(e.text, e.color);
        QCOMPARE(describe(p.logView()->document()), expected);
    }
    // ...and all of them inside one read's batch, as flasher lines are.
    {
        MainWindow w;
        MainWindowProbe p(w);
        p.appendLogBatch([&] {
            for (const Entry &e : entries)
                p.appendLog(e.text, e.color);
        });
        QCOMPARE(describe(p.logView()->document()), expected);
    }
}

// One read of `count` lines "PREFIX0" to "PREFIX<count-1>".
static QByteArray numberedLines(const QByteArray &prefix, int count)
{
    QByteArray read;
    for (int i = 0; i < count; ++i)
        read += prefix + QByteArray::number(i) + '\n';
    return read;
}

void tst_LogDocument::readBecomesOneEditAndOneScroll()
{
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QByteArray read = numberedLines("trace line ", 500);

    QScrollBar *bar = p.logView()->verticalScrollBar();
    int contentChanges = 0;
    int scrolls = 0;
    connect(p.logView()->document(), &QTextDocument::contentsChanged, this,
            [&contentChanges] { ++contentChanges; });
    connect(bar, &QScrollBar::valueChanged, this, [&scrolls] { ++scrolls; });

    p.receiveChunk(read);

    QCOMPARE(p.logView()->blockCount(), 500);
    QCOMPARE(contentChanges, 1);
    QCOMPARE(scrolls, 1);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

// A user who scrolled up to read an earlier line must not be pulled down by
// reads that add nothing to the log, many a second while programming runs.
void tst_LogDocument::readThatLogsNothingLeavesTheViewAlone()
{
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.receiveChunk(numberedLines("earlier line ", 200));
    QScrollBar *bar = p.logView()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0); // the user scrolls up to read

    p.receiveChunk("\n   \n\r\n\n");
    QCOMPARE(bar->value(), 0);

    p.receiveChunk("programming: 11/100 (11%)\n");
    QCOMPARE(p.progressBar()->value(), 54); // the read was taken, only not logged
    QCOMPARE(p.logView()->blockCount(), 200);
    QCOMPARE(bar->value(), 0);

    p.receiveChunk("Verifying 100 blocks ...\n");
    QCOMPARE(p.logView()->blockCount(), 201);
    QCOMPARE(bar->value(), bar->maximum());
}

PELLIX_TEST_MAIN(tst_LogDocument)
#include "tst_logdocument.moc"
