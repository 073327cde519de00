#ifndef STATS_H
#define STATS_H

#include <QList>

#include <algorithm>
#include <cmath>

// The few statistics the report needs. A median, because a run disturbed by
// another program on the machine should not move the figure. A value that is
// not a number is one the system could not give (memory on Windows); it is
// left out.
namespace Stats {

inline double median(QList<double> values)
{
    values.removeIf([](double value) { return std::isnan(value); });
    if (values.isEmpty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double largest(const QList<double> &values)
{
    return values.isEmpty() ? std::nan("") : *std::max_element(values.begin(), values.end());
}

} // namespace Stats

#endif // STATS_H
