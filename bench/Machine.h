#ifndef MACHINE_H
#define MACHINE_H

#include <QList>
#include <QPair>
#include <QString>

// What the figures were measured on, as far as a reader needs it to compare
// them with figures from another machine.
namespace Machine {

// Label and value, in the order they are shown.
QList<QPair<QString, QString>> describe();

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
QString loadAverage();

} // namespace Machine

#endif // MACHINE_H
