#include "TickGaps.h"

#include <algorithm>

TickGaps::TickGaps(QObject *parent)
    : QObject(parent)
{
    // A coarse timer may fire up to 5 % late by design; that is not a stall.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &TickGaps::tick);
}

void TickGaps::start()
{
    m_lastNs = 0;
    m_largestNs = 0;
    m_ticks = 0;
    m_clock.start();
    m_timer.start();
}

void TickGaps::stop()
{
    tick();
    m_timer.stop();
}

void TickGaps::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_largestNs = std::max(m_largestNs, now - m_lastNs);
    m_lastNs = now;
    ++m_ticks;
}
