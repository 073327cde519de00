#include "MainWindow.h"

#include "LightLook.h"
#include "ProcessTree.h"
#include "VendorInfo.h"
#include "WholeLines.h"
#include "config-pellix.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#ifdef Q_OS_WIN
static const char FLASHER_BIN[] = "pellix_flash.exe";
#else
static const char FLASHER_BIN[] = "pellix_flash";
#endif
static const int DEFAULT_PORT = 6234;
static const char DEFAULT_ADDR[] = "192.168.10.20";

// How long a flasher still running when the window goes away may take to end
// by itself before it is killed.
static const int FLASHER_GRACE_MS = 1000;

static const char PROGRESS_STYLE[] =
        "QProgressBar        { border:1px solid #bbb; border-radius:4px; text-align:center; "
        "font-size:11px; }QProgressBar::chunk { background:%1; border-radius:3px; }";

static const char SPAN_TEMPLATE[] =
        "<span style=\"color:%1; font-family:'Courier New',monospace; font-size:9pt;\">%2</span>";

static const char COLOR_DEFAULT[] = "#d4d4d4";
static const char COLOR_BANNER[] = "#888888";
static const char COLOR_CHUNK[] = "#2a7de1";
static const char COLOR_WARNING[] = "#e6a817";
static const char COLOR_SUCCESS[] = "#2ecc71";
static const char COLOR_PROGRESS[] = "#4fc3f7";
static const char COLOR_ERROR[] = "#e74c3c";

static const char STYLE_DEBUG_CHECK[] = "font-size:11px; color:#666;";
static const char STYLE_STAGE_LABEL[] = "font-size:12px; color:#444;";

// Fusion draws a check box's border a shade darker than the box's window
// colour: on the light window, too faint to find an empty box by (1.6:1).
// Drawn from this grey it stands out (3.8:1); the box paints nothing else in
// its window colour.
static const QRgb FUSION_CHECK_WINDOW = 0x999999;

namespace {

using Stage = MainWindow::Stage;

struct StageInfo
{
    int progress;
    const char *label;
    const char *color;
};

StageInfo stageInfo(Stage s)
{
    switch (s) {
    case Stage::Idle: return {0, "Ready", nullptr};
    case Stage::CheckingBolo: return {5, "Checking bootloader...", COLOR_WARNING};
    case Stage::Retrying: return {8, "Retrying...", COLOR_WARNING};
    case Stage::StartingBoloHTTP: return {10, "Starting bootloader via HTTP...", COLOR_WARNING};
    case Stage::WaitingBolo: return {14, "Waiting for bootloader...", COLOR_WARNING};
    case Stage::BoloReady: return {20, "Bootloader ready", COLOR_SUCCESS};
    case Stage::EraseFlash: return {30, "Erasing flash...", COLOR_WARNING};
    case Stage::RestartBolo: return {45, "Restarting bootloader...", COLOR_WARNING};
    case Stage::ProgramFlash: return {50, "Programming flash...", COLOR_PROGRESS};
    case Stage::StartApp: return {97, "Starting application...", COLOR_SUCCESS};
    case Stage::Done: return {100, "Done \u2713", COLOR_SUCCESS};
    case Stage::Failed: return {0, "Failed \u2717", COLOR_ERROR};
    }
    return {0, "", nullptr};
}

// The flasher's phrases that move a run to a stage, tried in this order on the
// lower-cased line; the first that matches wins.
struct StagePhrase
{
    enum Test { Contains, StartsWith } test;
    QLatin1String phrase;
    Stage stage;
};

const StagePhrase STAGE_PHRASES[] = {
        {StagePhrase::Contains, QLatin1String("checking bootloader"), Stage::CheckingBolo},
        {StagePhrase::Contains, QLatin1String("no response, retrying"), Stage::Retrying},
        {StagePhrase::Contains, QLatin1String("starting bootloader via http"),
         Stage::StartingBoloHTTP},
        {StagePhrase::Contains, QLatin1String("waiting for bootloader"), Stage::WaitingBolo},
        {StagePhrase::StartsWith, QLatin1String("bootloader "), Stage::BoloReady},
        {StagePhrase::StartsWith, QLatin1String("erase flash"), Stage::EraseFlash},
        {StagePhrase::StartsWith, QLatin1String("restart bootloader"), Stage::RestartBolo},
        {StagePhrase::StartsWith, QLatin1String("program flash"), Stage::ProgramFlash},
        {StagePhrase::StartsWith, QLatin1String("start application"), Stage::StartApp},
};

// The maker's details come from the build; escaped, they cannot break the markup.
QString richText(const char *text)
{
    return QString::fromUtf8(text).toHtmlEscaped();
}

// Printable ASCII: the characters for which escaping and parsing the span
// leaves the text as it was, but for blank runs (see foldBlanks).
bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The span sets no white-space style: HTML shows a run of blanks as one
// blank, and none at the start of a paragraph.
QString foldBlanks(const QString &text)
{
    if (!text.startsWith(QLatin1Char(' ')) && !text.contains(QLatin1String("  ")))
        return text;
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') && (folded.isEmpty() || folded.endsWith(QLatin1Char(' '))))
            continue;
        folded += c;
    }
    return folded;
}

// A document takes these characters for the end of a paragraph or a frame
// even inside a span: one entry would show as two, the character lost. They
// show as the replacement character instead.
QString withoutParagraphBreaks(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (c == QChar::ParagraphSeparator || c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

// The character format that the log's span gives a text in `color`, taken
// from the span itself once per colour.
const QTextCharFormat &spanFormat(const QString &color)
{
    static QHash<QString, QTextCharFormat> formats;
    auto it = formats.find(color);
    if (it == formats.end()) {
        QTextDocument parsed;
        QTextCursor(&parsed).insertHtml(
                QString::fromLatin1(SPAN_TEMPLATE).arg(color, QStringLiteral("x")));
        it = formats.insert(color, parsed.begin().begin().fragment().charFormat());
    }
    return *it;
}

void openInBrowser(const char *address)
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(address), QUrl::TolerantMode));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    useLightLook();

    m_process = new ProcessTree(this);
    m_stage = Stage::Idle;

    setWindowTitle(QStringLiteral(PELLIX_WINDOW_TITLE));
    setWindowIcon(QIcon(QStringLiteral(":/kelvoraicon.ico")));
    setMinimumWidth(640);

    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *exitAct =
            fileMenu->addAction(QIcon(QStringLiteral(":/exit.png")), QStringLiteral("E&xit"));
    exitAct->setShortcut(QKeySequence(QStringLiteral("Alt+X"), QKeySequence::NativeText));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *websiteAct =
            helpMenu->addAction(QIcon(QStringLiteral(":/home.png")), QStringLiteral("&Website"));
    connect(websiteAct, &QAction::triggered, this, [] { openInBrowser(Vendor::HOME_URL); });
    QAction *downloadsAct = helpMenu->addAction(QIcon(QStringLiteral(":/download.png")),
                                                QStringLiteral("&Downloads"));
    connect(downloadsAct, &QAction::triggered, this, [] { openInBrowser(Vendor::DOWNLOADS_URL); });
    helpMenu->addSeparator();
    QAction *aboutAct =
            helpMenu->addAction(QIcon(QStringLiteral(":/info.png")), QStringLiteral("&About..."));
    aboutAct->setShortcut(QKeySequence::HelpContents);
    connect(aboutAct, &QAction::triggered, this, &MainWindow::showAbout);

    m_ipEdit = new QLineEdit(QString::fromLatin1(DEFAULT_ADDR));
    m_ipEdit->setPlaceholderText(QStringLiteral("e.g. ") + QString::fromLatin1(DEFAULT_ADDR));

    auto *paramGroup = new QGroupBox(QStringLiteral("Target"));
    auto *formLayout = new QFormLayout(paramGroup);
    formLayout->addRow(QStringLiteral("IP Address:"), m_ipEdit);

    m_hexFileEdit = new QLineEdit;
    m_hexFileEdit->setPlaceholderText(QStringLiteral("Select a .hex file..."));

    m_browseBtn = new QPushButton(QStringLiteral("Browse..."));
    m_browseBtn->setFixedWidth(90);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_hexFileEdit);
    fileRow->addWidget(m_browseBtn);

    // A form row whose field is a layout makes a label without a buddy, and
    // screen readers would then name the HEX field after its group. As the
    // label's buddy it takes the name a sighted user reads beside it.
    auto *hexFileLabel = new QLabel(QStringLiteral("HEX File:"));
    hexFileLabel->setBuddy(m_hexFileEdit);

    auto *fileGroup = new QGroupBox(QStringLiteral("Firmware"));
    auto *fileLayout = new QFormLayout(fileGroup);
    fileLayout->addRow(hexFileLabel, fileRow);

    m_debugCheck = new QCheckBox(QStringLiteral("Debug mode  (timestamped HTTP + UDP trace)"));
    m_debugCheck->setStyleSheet(QString::fromLatin1(STYLE_DEBUG_CHECK));
    if (QApplication::style()->name() == QLatin1String("fusion")) {
        QPalette boxPalette;
        boxPalette.setColor(QPalette::Window, QColor(FUSION_CHECK_WINDOW));
        m_debugCheck->setPalette(boxPalette);
    }

    m_flashBtn = new QPushButton(QStringLiteral("Flash"));
    m_flashBtn->setFixedHeight(42);
    m_flashBtn->setStyleSheet(QStringLiteral(
            "QPushButton          { font-size:14px; font-weight:bold; border-radius:5px; }"
            "QPushButton:enabled  { background:#2a7de1; color:white; }"
            "QPushButton:disabled { background:#888;    color:#ccc;  }"));

    m_progressBar = new QProgressBar;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setFixedHeight(22);
    // No label stands beside the bar: without a name a screen reader reads out
    // a bare percentage.
    m_progressBar->setAccessibleName(QStringLiteral("Flash progress"));
    m_progressBar->setStyleSheet(
            QStringLiteral("QProgressBar           { border:1px solid #bbb; border-radius:4px; "
                           "text-align:center; font-size:11px; }"
                           "QProgressBar::chunk   { background:#2a7de1; border-radius:3px; }"));

    m_stageLabel = new QLabel(QStringLiteral("Ready"));
    m_stageLabel->setAlignment(Qt::AlignCenter);
    m_stageLabel->setStyleSheet(QString::fromLatin1(STYLE_STAGE_LABEL));

    m_logView = new QPlainTextEdit;
    m_logView->setReadOnly(true);
    m_logView->setMinimumHeight(200);
    m_logView->setFont(QFont(QStringLiteral("Courier New"), 9));
    m_logView->setStyleSheet(QStringLiteral("background:#1e1e1e; color:#d4d4d4;"));
    // Breaking long lines at word boundaries costs time quadratic in the length
    // of a word: one flasher line without blanks could freeze the window for
    // minutes. A monospaced log wraps at the pane's edge, like a terminal.
    m_logView->setWordWrapMode(QTextOption::WrapAnywhere);

    auto *logGroup = new QGroupBox(QStringLiteral("Log"));
    auto *logLayout = new QVBoxLayout(logGroup);
    logLayout->addWidget(m_logView);

    m_statusLabel = new QLabel(QStringLiteral("Ready"));
    statusBar()->addWidget(m_statusLabel);

    auto *central = new QWidget;
    auto *mainLayout = new QVBoxLayout(central);
    mainLayout->setSpacing(8);
    mainLayout->addWidget(paramGroup);
    mainLayout->addWidget(fileGroup);
    mainLayout->addWidget(m_debugCheck);
    mainLayout->addWidget(m_flashBtn);
    mainLayout->addWidget(m_progressBar);
    mainLayout->addWidget(m_stageLabel);
    mainLayout->addWidget(logGroup);
    setCentralWidget(central);

    connect(m_browseBtn, &QPushButton::clicked, this, &MainWindow::browseHexFile);
    connect(m_flashBtn, &QPushButton::clicked, this, &MainWindow::startFlash);

    m_process->setProcessChannelMode(QProcess::MergedChannels);

    connect(m_process, &QProcess::readyRead, this, &MainWindow::onProcessOutput);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &MainWindow::onProcessFinished);
    // A flasher that cannot be started reports this instead of finishing.
    connect(m_process, &QProcess::errorOccurred, this, &MainWindow::onProcessError);
}

MainWindow::~MainWindow()
{
    // Closing the window mid-run ends the flasher with it. Its last output and
    // its exit must not reach a window that is half destroyed.
    m_process->disconnect(this);
    m_process->endTree(FLASHER_GRACE_MS);
}

void MainWindow::changeEvent(QEvent *event)
{
    // A new application palette (the desktop switched between its light and
    // dark mode) reaches the window as a change of its own.
    if (event->type() == QEvent::PaletteChange)
        keepLightLook();
    QMainWindow::changeEvent(event);
}

void MainWindow::appendLog(const QString &text, const QString &color)
{
    if (text.isEmpty())
        return;

    const QString col = color.isEmpty() ? QString::fromLatin1(COLOR_DEFAULT) : color;
    QTextDocument *doc = m_logView->document();
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    // A new paragraph in the formats of the first, as QPlainTextEdit::appendHtml()
    // makes it: its cursor stays at the start and keeps the empty document's
    // character format.
    const QTextBlock first = doc->begin();
    if (doc->isEmpty())
        end.setCharFormat(first.charFormat());
    else
        end.insertBlock(first.blockFormat(), first.charFormat());

    if (isPlainAscii(text)) {
        // What parsing the span would give, without parsing it for every line.
        end.insertText(foldBlanks(text), spanFormat(col));
    } else {
        // One two-argument arg(): a "%1" inside the text is never substituted again.
        end.insertHtml(QString::fromLatin1(SPAN_TEMPLATE)
                               .arg(col, withoutParagraphBreaks(text).toHtmlEscaped()));
    }

    if (m_logBatched)
        m_batchAppended = true;
    else
        scrollLogToEnd();
}

void MainWindow::scrollLogToEnd()
{
    QScrollBar *bar = m_logView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MainWindow::setStage(Stage s)
{
    m_stage = s;
    const StageInfo si = stageInfo(s);

    // Programming progress lines move the bar themselves.
    if (s != Stage::ProgramFlash)
        m_progressBar->setValue(si.progress);

    m_stageLabel->setText(QString::fromUtf8(si.label));

    const char *chunkColor = COLOR_CHUNK;
    if (s == Stage::Failed)
        chunkColor = COLOR_ERROR;
    else if (s == Stage::Done || s == Stage::StartApp || s == Stage::BoloReady)
        chunkColor = COLOR_SUCCESS;
    m_progressBar->setStyleSheet(
            QString::fromLatin1(PROGRESS_STYLE).arg(QString::fromLatin1(chunkColor)));
}

void MainWindow::browseHexFile()
{
    const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Select HEX file"), QString(),
                                         QStringLiteral("Intel HEX files (*.hex);;All files (*)"));
    if (!path.isEmpty())
        m_hexFileEdit->setText(path);
}

QString MainWindow::flasherBinaryPath() const
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString besideUs = appDir + QLatin1Char('/') + QLatin1String(FLASHER_BIN);
    if (QFileInfo::exists(besideUs))
        return besideUs;
    return appDir + QLatin1String("/../") + QLatin1String(FLASHER_BIN);
}

void MainWindow::startFlash()
{
    const QString ip = m_ipEdit->text().trimmed();
    const QString hexFile = m_hexFileEdit->text().trimmed();

    if (ip.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing input"),
                             QStringLiteral("Please enter a target IP address."));
        return;
    }
    if (hexFile.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing input"),
                             QStringLiteral("Please select a HEX file."));
        return;
    }
    if (!QFileInfo::exists(hexFile)) {
        QMessageBox::warning(this, QStringLiteral("File not found"),
                             QStringLiteral("Cannot find:\n%1").arg(hexFile));
        return;
    }
    const QString flasher = flasherBinaryPath();
    if (!QFileInfo::exists(flasher)) {
        QMessageBox::critical(this, QStringLiteral("Flasher not found"),
                              QStringLiteral("Could not locate the flasher binary:\n%1\n\n"
                                             "Make sure pellix_flash is in the same directory "
                                             "as this application.")
                                      .arg(flasher));
        return;
    }

    m_logView->clear();
    m_progressBar->setValue(0);
    setStage(Stage::Idle);
    m_partialLine.clear();

    appendLog(QStringLiteral("=== Flash started  %1 ===")
                      .arg(QDateTime::currentDateTime().toString(
                              QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
              QString::fromLatin1(COLOR_BANNER));

    QStringList args{QStringLiteral("-a"), ip,
                     QStringLiteral("-p"), QString::number(DEFAULT_PORT),
                     QStringLiteral("-f"), hexFile};
    if (m_debugCheck->isChecked())
        args << QStringLiteral("-d");

    m_flashBtn->setEnabled(false);
    m_browseBtn->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Flashing..."));

    // Nothing may follow: a failed start can be reported from inside start().
    m_process->start(flasher, args, QIODeviceBase::ReadWrite);
}

void MainWindow::onProcessOutput()
{
    takeOutput(m_process->readAll());
}

// One read of the flasher's output, cut wherever the pipe happened to cut it.
void MainWindow::takeOutput(const QByteArray &chunk)
{
    const QByteArray complete = takeWholeLines(m_partialLine, chunk);
    if (!complete.isEmpty())
        classifyLines(complete);
}

// Decodes whole lines only, so a character cut between two reads is never
// decoded in halves. Each line is decoded on its own: in a Windows code page
// of two-byte characters a lead byte at the end of a line would otherwise take
// the line feed after it, and a NUL would end the decoding of every line after.
void MainWindow::classifyLines(QByteArrayView bytes)
{
    batchLog([&] {
        while (!bytes.isEmpty()) {
            const qsizetype end = bytes.indexOf('\n');
            const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
            bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
            const QString line = QString::fromLocal8Bit(piece).trimmed();
            if (!line.isEmpty())
                updateProgressFromLine(line);
        }
    });
}

// Runs `appends` as one edit of the log's document: the pane then lays out
// only the lines it paints, not every line appended, and scrolls once. A read
// that logged nothing (blank lines, a progress line between two tens) leaves
// the view where the user put it.
void MainWindow::batchLog(const std::function<void()> &appends)
{
    QTextCursor batch(m_logView->document());
    batch.beginEditBlock();
    m_logBatched = true;
    m_batchAppended = false;
    appends();
    m_logBatched = false;
    batch.endEditBlock();
    if (m_batchAppended)
        scrollLogToEnd();
}

void MainWindow::updateProgressFromLine(const QString &line)
{
    static const QRegularExpression reProg(
            QStringLiteral(R"(programming:\s*(\d+)/(\d+)\s*\((\d+)%\))"));
    static const QRegularExpression reProgSimple(QStringLiteral(R"(programming:\s*(\d+)\s*lines)"));

    const QString lo = line.toLower();

    for (const StagePhrase &p : STAGE_PHRASES) {
        const bool hit =
                p.test == StagePhrase::Contains ? lo.contains(p.phrase) : lo.startsWith(p.phrase);
        if (hit) {
            setStage(p.stage);
            break;
        }
    }

    const QRegularExpressionMatch prog = reProg.match(line);
    if (prog.hasMatch()) {
        const int pct = prog.capturedView(3).toInt(); // 0 when too large for an int
        // 64 bits: pct * 45 overflows an int long before pct does.
        const qint64 barVal = qint64(pct) * 45 / 100 + 50;
        if (barVal >= m_progressBar->minimum() && barVal <= m_progressBar->maximum())
            m_progressBar->setValue(int(barVal));
        m_stageLabel->setText(QStringLiteral("Programming flash...  %1 / %2  (%3%)")
                                      .arg(prog.captured(1))
                                      .arg(prog.captured(2))
                                      .arg(pct));
        if (pct % 10 == 0)
            appendLog(line, QString::fromLatin1(COLOR_PROGRESS));
        return;
    }

    if (reProgSimple.match(line).hasMatch()) {
        appendLog(line, QString::fromLatin1(COLOR_PROGRESS));
        return;
    }

    const bool isWarning = lo.startsWith(QLatin1String("warning:"))
            || lo.contains(QLatin1String("retrying")) || lo.contains(QLatin1String("timeout"));
    const bool isErr = !isWarning
            && (lo.contains(QLatin1String("failed")) || lo.contains(QLatin1String("error:")));

    const char *color = COLOR_DEFAULT;
    if (isErr)
        color = COLOR_ERROR;
    else if (isWarning)
        color = COLOR_WARNING;
    else if (const char *stageColor = stageInfo(m_stage).color)
        color = stageColor;
    appendLog(line, QString::fromLatin1(color));
}

void MainWindow::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    // A last line without a line feed still belongs to the run.
    if (m_process->isReadable())
        m_partialLine += m_process->readAll();
    classifyLines(std::exchange(m_partialLine, QByteArray()));

    m_flashBtn->setEnabled(true);
    m_browseBtn->setEnabled(true);

    const bool failed = status == QProcess::CrashExit || exitCode != 0;
    if (failed) {
        setStage(Stage::Failed);
        appendLog(QStringLiteral("=== Flash FAILED  (exit code %1) ===").arg(exitCode),
                  QString::fromLatin1(COLOR_ERROR));
        m_statusLabel->setText(QStringLiteral("Flash failed"));
    } else {
        setStage(Stage::Done);
        appendLog(QStringLiteral("=== Flash completed successfully ==="),
                  QString::fromLatin1(COLOR_SUCCESS));
        m_statusLabel->setText(QStringLiteral("Done"));
    }
}

void MainWindow::onProcessError(QProcess::ProcessError error)
{
    // Every other error is followed by finished(), which ends the run.
    if (error != QProcess::FailedToStart)
        return;

    m_partialLine.clear();
    m_flashBtn->setEnabled(true);
    m_browseBtn->setEnabled(true);
    setStage(Stage::Failed);
    appendLog(QStringLiteral("=== Flash FAILED  (flasher could not be started: %1) ===")
                      .arg(m_process->errorString()),
              QString::fromLatin1(COLOR_ERROR));
    m_statusLabel->setText(QStringLiteral("Flash failed"));
}

void MainWindow::showAbout()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("About Pellix Flash GUI"));
    dlg.setWindowIcon(QIcon(QStringLiteral(":/kelvoraicon.ico")));
    dlg.setFixedWidth(340);

    auto *layout = new QVBoxLayout(&dlg);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    auto *titleRow = new QHBoxLayout;
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(
            QIcon(QStringLiteral(":/kelvoraicon.png")).pixmap(48, 48, QIcon::Normal, QIcon::Off));
    iconLabel->setFixedSize(52, 52);
    auto *titleLabel = new QLabel(QStringLiteral("<b>Pellix Flash GUI " PELLIX_VERSION "</b>"));
    titleLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
    titleRow->addWidget(iconLabel);
    titleRow->addWidget(titleLabel, 1);
    layout->addLayout(titleRow);

    const QString info =
            QStringLiteral("\u00a9 %1<br>%2<br>%3<br><br>Tel: %4<br>Fax: %5<br><br>"
                           "email: &lt;%6&gt;<br><a href=\"https://%7\">%7</a>")
                    .arg(richText(Vendor::COMPANY), richText(Vendor::STREET),
                         richText(Vendor::POSTCODE_TOWN), richText(Vendor::PHONE),
                         richText(Vendor::FAX), richText(Vendor::EMAIL), richText(Vendor::HOST));
    auto *infoLabel = new QLabel(info);
    infoLabel->setAlignment(Qt::AlignCenter);
    infoLabel->setOpenExternalLinks(true);
    infoLabel->setTextFormat(Qt::RichText);
    layout->addWidget(infoLabel);

    auto *okBtn = new QPushButton(QStringLiteral("OK"));
    okBtn->setFixedWidth(80);
    okBtn->setDefault(true);
    connect(okBtn, &QPushButton::clicked, &dlg, &QDialog::accept);

    auto *btnRow = new QHBoxLayout;
    btnRow->addStretch();
    btnRow->addWidget(okBtn);
    layout->addLayout(btnRow);

    dlg.exec();
}
