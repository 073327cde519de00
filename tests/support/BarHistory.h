#ifndef BARHISTORY_H
#define BARHISTORY_H

#include <QList>
#include <QObject>
#include <QProgressBar>

// Every value a progress bar takes, in order: each stage leaves its own mark,
// so the history shows which stages a run went through.
class BarHistory : public QObject
{
public:
    explicit BarHistory(QProgressBar *bar)
    {
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { m_values << v; });
    }

    const QList<int> &values() const { return m_values; }

private:
    QList<int> m_values;
};

#endif // BARHISTORY_H
