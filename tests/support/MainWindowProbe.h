#ifndef MAINWINDOWPROBE_H
#define MAINWINDOWPROBE_H

#include "MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

// The tests' way into the window's private parts (MainWindow befriends it).
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow &window)
        : w(window)
    { }

    QLineEdit *ipEdit() const { return w.m_ipEdit; }
    QLineEdit *hexFileEdit() const { return w.m_hexFileEdit; }
    QPushButton *browseBtn() const { return w.m_browseBtn; }
    QPushButton *flashBtn() const { return w.m_flashBtn; }
    QProgressBar *progressBar() const { return w.m_progressBar; }
    QLabel *stageLabel() const { return w.m_stageLabel; }
    QCheckBox *debugCheck() const { return w.m_debugCheck; }
    QPlainTextEdit *logView() const { return w.m_logView; }
    QLabel *statusLabel() const { return w.m_statusLabel; }
    QProcess *process() const { return w.m_process; }
    MainWindow::Stage stage() const { return w.m_stage; }

    void appendLog(const QString &text, const QString &color) { w.appendLog(text, color); }
    // Runs `appends` the way the lines of one read are logged.
    void appendLogBatch(const std::function<void()> &appends) { w.batchLog(appends); }
    void setStage(MainWindow::Stage s) { w.setStage(s); }
    void classifyLine(const QString &line) { w.updateProgressFromLine(line); }
    QString flasherBinaryPath() const { return w.flasherBinaryPath(); }
    // Hands bytes to the line splitter as if they were the flasher's whole output.
    void feedOutput(const QByteArray &bytes) { w.classifyLines(bytes); }
    // Hands one read's bytes to the window exactly as a read from the flasher arrives.
    void receiveChunk(const QByteArray &chunk) { w.takeOutput(chunk); }
    void finish(int exitCode, QProcess::ExitStatus status)
    {
        w.onProcessFinished(exitCode, status);
    }
    void startFlash() { w.startFlash(); }
    void browseHexFile() { w.browseHexFile(); }
    void showAbout() { w.showAbout(); }

private:
    MainWindow &w;
};

#endif // MAINWINDOWPROBE_H
