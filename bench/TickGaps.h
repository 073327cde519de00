#ifndef TICKGAPS_H
#define TICKGAPS_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How responsive the event loop stays: a 10 ms timer that should tick a
// hundred times a second, and the longest wait between two of its ticks.
// A long wait is a time in which the window could not repaint or react.
class TickGaps : public QObject
{
public:
    static constexpr int INTERVAL_MS = 10;

    explicit TickGaps(QObject *parent = nullptr);

    void start();
    // The end counts as a tick: a stall at the very end is a stall too.
    void stop();

    double largestGapMs() const { return m_largestNs / 1e6; }
    int ticks() const { return m_ticks; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_largestNs = 0;
    int m_ticks = 0;
};

#endif // TICKGAPS_H
