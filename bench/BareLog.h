#ifndef BARELOG_H
#define BARELOG_H

#include <QByteArray>
#include <QObject>
#include <QPlainTextEdit>
#include <QProcess>

// The floor the window is measured against: what the toolkit itself costs
// to show a flasher's output as coloured spans, one appendHtml and one scroll
// to the bottom per line, with nothing else going on. It reads the same kind
// of process the window does (merged channels, every read split at line
// feeds into trimmed non-empty lines) into a log pane styled like the
// window's, shown at the size the window's pane has.
class BareLog : public QObject
{
    Q_OBJECT

public:
    explicit BareLog(const QSize &paneSize, QObject *parent = nullptr);

    QPlainTextEdit *view() { return &m_view; }
    QProcess *process() { return &m_process; }

    void start(const QString &program, const QStringList &arguments);

signals:
    // Every line of the run is in the pane.
    void finished();

private:
    void take(const QByteArray &chunk);
    void logLines(const QByteArray &bytes);
    void appendLine(const QString &line);
    void onFinished();

    const QString m_color;
    QPlainTextEdit m_view;
    QProcess m_process;
    // The window keeps a line cut between two reads for the next read; so
    // does the floor, although whole-line writes make that rare.
    QByteArray m_partialLine;
};

#endif // BARELOG_H
