#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QByteArrayView>
#include <QMainWindow>

#include <functional>

#include "ProcessTree.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    enum class Stage : int {
        Idle,
        CheckingBolo,
        Retrying,
        StartingBoloHTTP,
        WaitingBolo,
        BoloReady,
        EraseFlash,
        RestartBolo,
        ProgramFlash,
        StartApp,
        Done,
        Failed
    };

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void browseHexFile();
    void startFlash();
    void onProcessOutput();
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void showAbout();
    void onProcessError(QProcess::ProcessError error);

private:
    void appendLog(const QString &text, const QString &color);
    void scrollLogToEnd();
    void batchLog(const std::function<void()> &appends);
    void setStage(Stage s);
    void updateProgressFromLine(const QString &line);
    QString flasherBinaryPath() const;
    void takeOutput(const QByteArray &chunk);
    void classifyLines(QByteArrayView bytes);

    QLineEdit *m_ipEdit;
    QLineEdit *m_hexFileEdit;
    QPushButton *m_browseBtn;
    QPushButton *m_flashBtn;
    QProgressBar *m_progressBar;
    QLabel *m_stageLabel;
    QCheckBox *m_debugCheck;
    QPlainTextEdit *m_logView;
    QLabel *m_statusLabel;
    ProcessTree *m_process;
    Stage m_stage;
    // Output after the last line feed: a pipe may cut a line (or a character) in two.
    QByteArray m_partialLine;
    // While the lines of one read are logged: scroll once, after the last, and
    // only if one of them reached the log.
    bool m_logBatched = false;
    bool m_batchAppended = false;

    friend class MainWindowProbe;
};

#endif // MAINWINDOW_H
