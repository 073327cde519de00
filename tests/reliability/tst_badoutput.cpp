// Output no flasher should write, and markup any flasher might: the window must
// survive it, show it as text, and never let it take effect as rich text.
//
// The window decodes the flasher's output in the local 8-bit encoding (UTF-8
// on Unix, the ANSI code page on Windows). The rows about bytes beyond ASCII
// say what they expect in each; the rest are ASCII, the same everywhere.

#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LocalText.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

static const char CYAN[] = "#4fc3f7";
static const char RED[] = "#e74c3c";
static const char GREY[] = "#d4d4d4";

class tst_BadOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownAsText_data();
    void shownAsText();
    void separatorKeepsOneEntry_data();
    void separatorKeepsOneEntry();

private:
    std::unique_ptr<TestFlasher> m_script;
};

void tst_BadOutput::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_BadOutput::cleanup()
{
    m_script.reset();
}

// The first character format in the log that is not plain coloured text, or
// an empty string if there is none.
static QString richFormatIn(const QTextDocument *doc)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString where = QStringLiteral(" in \"%1\"").arg(it.fragment().text());
            if (f.isImageFormat() || f.objectType() != QTextFormat::NoObject)
                return QStringLiteral("an embedded object") + where;
            if (f.isAnchor() || !f.anchorHref().isEmpty())
                return QStringLiteral("a link") + where;
            if (f.fontWeight() != QFont::Normal)
                return QStringLiteral("bold") + where;
            if (f.fontItalic() || f.fontUnderline() || f.fontStrikeOut())
                return QStringLiteral("italic, underline or strike-out") + where;
        }
    }
    return {};
}

void tst_BadOutput::shownAsText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("logged"); // as the log shows it, runs of blanks as one
    QTest::addColumn<QString>("color");
    QTest::addColumn<QList<int>>("barValues");

    QTest::addColumn<QString>("skip"); // why the row means nothing here, if it does not

    auto row = [](const char *name, const QByteArray &output, const QStringList &logged,
                  const char *color, const QList<int> &barValues = {100},
                  const QString &skip = QString()) {
        QTest::newRow(name) << output << logged << QString::fromLatin1(color) << barValues << skip;
    };
    const QString fffd(QChar::ReplacementCharacter);

    // Bytes that are no UTF-8. Where the flasher writes UTF-8 each shows as
    // a replacement character. In a Windows code page they show as the
    // system decodes them: in 1252, where every byte is a character, as text
    // like any other; in 932 a byte that is no character there is dropped
    // without a trace (Qt 6.4 decodes through the system and leaves out what
    // it cannot decode).
    const QByteArray notUtf8("bad \xff\xfe bytes \xc3( end");
    row("invalid UTF-8", notUtf8 + "\n",
        {LocalText::isUtf8() ? "bad " + fffd + fffd + " bytes " + fffd + "( end"
                             : LocalText::shownInLog(LocalText::decode(notUtf8))},
        GREY);
    // The first bytes of a character of several, then the line feed: the
    // character is lost, the line and the next one are not.
    const QString kanji = QString::fromUtf8("\u6e29");
    const QByteArray kanjiBytes = LocalText::encode(kanji);
    const bool canCut = LocalText::holds(kanji) && kanjiBytes.size() > 1;
    const QByteArray cutOff = kanjiBytes.first(canCut ? kanjiBytes.size() - 1 : 0);
    row("character cut off by the line end", "cut " + cutOff + "\nnext\n",
        {LocalText::isUtf8() ? "cut " + fffd + fffd
                             : LocalText::shownInLog("cut " + LocalText::decode(cutOff)),
         "next"},
        GREY, {100},
        canCut ? QString()
               : LocalText::name()
                        + QStringLiteral(" has no character of several bytes to cut off"));
    row("NUL inside", QByteArray("before\0after\n", 13),
        {QStringLiteral("before") + QChar(0) + "after"}, GREY);
    // Windows' own decoding of its code pages drops a NUL at the end of what
    // it decodes: there a line of one NUL is blank, and the log skips it.
    QStringList nulLines{QChar(0) + QStringLiteral("lead")};
    if (!LocalText::decode(QByteArray(1, '\0')).isEmpty())
        nulLines << QString(QChar(0));
    row("NUL first and alone", QByteArray("\0lead\n\0\n", 8), nulLines, GREY);
    // A line with bytes that are no text, and a NUL in a line after it: each
    // line shows as it would alone.
    const QByteArray noText("bad \xff x");
    const QByteArray withNul("nul\0here", 8);
    row("no text, then a NUL a line later", noText + '\n' + withNul + "\nnext\n",
        {LocalText::isUtf8() ? "bad " + fffd + " x"
                             : LocalText::shownInLog(LocalText::decode(noText)),
         LocalText::decode(withNul), "next"},
        GREY);
    // Terminal sequences are not interpreted: they stay in the text, and the
    // line keeps the colour its words give it.
    row("terminal colours", "\x1b[31mWrite FAILED\x1b[0m at 0x400\n",
        {"\x1b[31mWrite FAILED\x1b[0m at 0x400"}, RED);
    row("terminal title and clear", "\x1b]0;pwned\x07\x1b[2J\x1b[Hscreen cleared\n",
        {"\x1b]0;pwned\x07\x1b[2J\x1b[Hscreen cleared"}, GREY);
    row("bell, backspace and delete", "ring\x07 back\x08 del\x7f\n", {"ring\x07 back\x08 del\x7f"},
        GREY);
    // A progress display that rewrites one line with carriage returns is one
    // line: the first count moves the bar, and the whole is one log entry.
    QByteArray spinner;
    QStringList steps;
    for (int pct = 0; pct <= 100; pct += 10) {
        const QByteArray step = QByteArray("programming: ") + QByteArray::number(pct) + "/100 ("
                + QByteArray::number(pct) + "%)";
        spinner += step + (pct < 100 ? "\r" : "\n");
        steps << QString::fromLatin1(step);
    }
    row("carriage-return progress 0 to 100 %", spinner, {steps.join(QLatin1Char(' '))}, CYAN,
        {50, 100});

    // Markup is text.
    row("bold tag", "<b>bold</b> claim\n", {"<b>bold</b> claim"}, GREY);
    row("image tag", "<img src=x> picture\n", {"<img src=x> picture"}, GREY);
    row("entity", "fish &amp; chips &lt;3\n", {"fish &amp; chips &lt;3"}, GREY);
    row("script", "<script>alert(1)</script>\n", {"<script>alert(1)</script>"}, GREY);
    row("link", "<a href=\"http://127.0.0.1/\">click</a>\n",
        {"<a href=\"http://127.0.0.1/\">click</a>"}, GREY);
    row("unclosed tag swallowing the banner", "<span style=\"color:red\n",
        {"<span style=\"color:red"}, GREY);
    row("placeholders", "%1 %2 done\n", {"%1 %2 done"}, GREY);
}

void tst_BadOutput::shownAsText()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, logged);
    QFETCH(QString, color);
    QFETCH(QList<int>, barValues);
    QFETCH(QString, skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));

    const QString outputFile = m_script->writeFile(QStringLiteral("output.bin"), output);
    QVERIFY(m_script->set({"cat " + outputFile}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QList<int> seenBar;
    connect(p.progressBar(), &QProgressBar::valueChanged, this,
            [&seenBar](int v) { seenBar << v; });

    QVERIFY(runToEnd(p));

    QCOMPARE(p.stage(), MainWindow::Stage::Done);
    QCOMPARE(seenBar, barValues);
    const QString richFormat = richFormatIn(p.logView()->document());
    QVERIFY2(richFormat.isEmpty(), qPrintable(richFormat));

    QList<LogEntry> log = logEntries(p.logView());
    QVERIFY(log.size() >= 2);
    QVERIFY(log.first().text.startsWith(QLatin1String("=== Flash started")));
    QCOMPARE(log.last().text, QStringLiteral("=== Flash completed successfully ==="));
    log = log.mid(1, log.size() - 2);
    QStringList texts;
    for (const LogEntry &e : log)
        texts << e.text;
    QCOMPARE(texts, logged);
    for (const LogEntry &e : log)
        QCOMPARE(e.color, color);
}

void tst_BadOutput::separatorKeepsOneEntry_data()
{
    QTest::addColumn<QChar>("character");

    QTest::newRow("paragraph separator U+2029") << QChar(QChar::ParagraphSeparator);
    QTest::newRow("frame start U+FDD0") << QChar(0xfdd0);
    QTest::newRow("frame end U+FDD1") << QChar(0xfdd1);
    // For comparison: the line separator stays inside its paragraph.
    QTest::newRow("line separator U+2028") << QChar(QChar::LineSeparator);
}

// Characters that a text document takes for the end of a paragraph. However
// the log chooses to show one, the line around it is still one entry. A
// flasher can write one only where the local encoding holds it (UTF-8 does,
// the Windows code pages do not).
void tst_BadOutput::separatorKeepsOneEntry()
{
    QFETCH(QChar, character);
    if (!LocalText::holds(QString(character)))
        QSKIP(qPrintable(LocalText::name()
                         + QStringLiteral(" has no U+%1: no flasher output can hold it")
                                   .arg(QString::number(character.unicode(), 16)
                                                .toUpper()
                                                .rightJustified(4, QLatin1Char('0')))));
    const QByteArray separator = LocalText::encode(QString(character));

    MainWindow w;
    MainWindowProbe p(w);
    p.receiveChunk("one" + separator + "two\n");
    p.finish(0, QProcess::NormalExit);

    const QStringList texts = logTexts(p.logView());
    QCOMPARE(texts.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^one[^a-z]?two$")).match(texts.first()).hasMatch(),
             qPrintable(texts.first()));
}

PELLIX_TEST_MAIN(tst_BadOutput)
#include "tst_badoutput.moc"
