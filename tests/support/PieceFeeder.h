#ifndef PIECEFEEDER_H
#define PIECEFEEDER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>

// Plays the reader's part of the test flasher's `pieces` command: it sends
// the flasher the length of its first piece once it has started, and each
// next length once the window has taken the piece before. Two pieces then
// never meet in one read, however long the window or the machine takes: the
// cuts are the test's, not the scheduler's.
//
// Make it after the window, so that it hears of each read after the window,
// whose own connection is older, has handled it.
class PieceFeeder : public QObject
{
public:
    PieceFeeder(QProcess *process, const QList<int> &lengths)
        : m_process(process)
        , m_lengths(lengths)
    {
        connect(process, &QProcess::started, this, &PieceFeeder::askNext);
        connect(process, &QIODevice::readyRead, this, &PieceFeeder::pieceRead);
    }

    // How many lengths the flasher was sent.
    qsizetype asked() const { return m_next; }
    // Reads the window left bytes of unread: those would join the next piece.
    int partlyTaken() const { return m_partlyTaken; }

private:
    void pieceRead()
    {
        if (m_process->bytesAvailable() > 0)
            ++m_partlyTaken;
        askNext();
    }

    void askNext()
    {
        if (m_next < m_lengths.size())
            m_process->write(QByteArray::number(m_lengths.at(m_next++)) + '\n');
    }

    QProcess *m_process;
    QList<int> m_lengths;
    qsizetype m_next = 0;
    int m_partlyTaken = 0;
};

#endif // PIECEFEEDER_H
