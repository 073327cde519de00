#ifndef FLASHERSCRIPT_H
#define FLASHERSCRIPT_H

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Writes the script that the test flasher plays (see test_flasher.cpp) and
// collects the arguments it recorded. The flasher inherits the test's
// environment, which is how it finds both files.
class FlasherScript
{
public:
    FlasherScript()
    {
        qputenv("TEST_FLASHER_SCRIPT", scriptPath().toLocal8Bit());
        qputenv("TEST_FLASHER_ARGS", argsPath().toLocal8Bit());
        QFile::remove(argsPath());
    }
    ~FlasherScript()
    {
        qunsetenv("TEST_FLASHER_SCRIPT");
        qunsetenv("TEST_FLASHER_ARGS");
    }
    FlasherScript(const FlasherScript &) = delete;
    FlasherScript &operator=(const FlasherScript &) = delete;

    // Replaces the script with these commands, one per line.
    bool set(const QStringList &commands)
    {
        QFile f(scriptPath());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && f.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0;
    }

    // Writes a fixture file in the scratch folder and returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The arguments of the last run, or an empty list if it recorded none.
    // The test flasher records them in UTF-8 on every platform: on Windows
    // from the wide arguments the C runtime split, so none went through the
    // ANSI code page; on Unix the bytes as they came, which Qt 6 encodes in
    // UTF-8 there.
    QStringList recordedArgs() const
    {
        QFile f(argsPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray all = f.readAll();
        if (all.isEmpty())
            return {};
        if (all.endsWith('\0'))
            all.chop(1);
        QStringList args;
        for (const QByteArray &a : all.split('\0'))
            args << QString::fromUtf8(a);
        return args;
    }

private:
    QString scriptPath() const { return m_dir.filePath(QStringLiteral("script.txt")); }
    QString argsPath() const { return m_dir.filePath(QStringLiteral("args.bin")); }

    QTemporaryDir m_dir;
};

#endif // FLASHERSCRIPT_H
