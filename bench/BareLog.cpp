/*
 * Runs a child process and shows its output line by line in a read-only pane. Each read goes
 * through take(), which passes whole lines to logLines() and leaves an unfinished tail in
 * m_partialLine; appendLine() then adds one span per line and scrolls. At the process's end,
 * onFinished() drains what is left before it emits finished().
 */
#include "BareLog.h"

#include "WholeLines.h"

#include <QScrollBar>
#include <QStringList>

#include <utility>

namespace {

// The window's default log colour; every colour text has the same length.
const char LINE_COLOR[] = "#d4d4d4";

} // namespace

BareLog::BareLog(const QSize &paneSize, QObject *parent)
    : QObject(parent)
    , m_color(QString::fromLatin1(LINE_COLOR))
{
    m_view.setReadOnly(true);
    m_view.setFont(QFont(QStringLiteral("Courier New"), 9));
    m_view.setStyleSheet(QStringLiteral("background:#1e1e1e; color:#d4d4d4;"));
    m_view.resize(paneSize);

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, [this] { take(m_process.readAll()); });
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &BareLog::onFinished);
}

void BareLog::start(const QString &program, const QStringList &arguments)
{
    m_view.clear();
    m_partialLine.clear();
    m_process.start(program, arguments, QIODeviceBase::ReadWrite);
}

void BareLog::take(const QByteArray &chunk)
{
    const QByteArray complete = takeWholeLines(m_partialLine, chunk);
    if (!complete.isEmpty())
        logLines(complete);
}

void BareLog::logLines(const QByteArray &bytes)
{
    // Only whole lines are decoded, so a multi-byte character cut between two reads is joined
    // again first.
    const QString all = QString::fromLocal8Bit(bytes);
    const QStringList pieces = all.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            appendLine(line);
    }
}

void BareLog::appendLine(const QString &line)
{
    // Escaping keeps a "<" in the output from being read as markup. One arg() call fills both
    // places, so a "%1" in the line itself stays untouched.
    m_view.appendHtml(QStringLiteral("<span style=\"color:%1; font-family:'Courier New',"
                                     "monospace; font-size:9pt;\">%2</span>")
                              .arg(m_color, line.toHtmlEscaped()));
    QScrollBar *bar = m_view.verticalScrollBar();
    bar->setValue(bar->maximum());
}

void BareLog::onFinished()
{
    take(m_process.readAll());
    // The last line may lack its line feed and would otherwise stay in m_partialLine unseen.
    logLines(std::exchange(m_partialLine, QByteArray()));
    emit finished();
}
