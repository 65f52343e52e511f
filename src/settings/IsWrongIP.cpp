/*
 * Splits the text on dots and returns true at the first of the four groups that fails a check, so
 * any failing group makes the whole text wrong.
 */
#include "settings/IsWrongIP.h"

#include <QStringList>

#include <algorithm>

bool IsWrongIP(const QString& ip) {
    const QStringList groups = ip.split(u'.');
    if (groups.size() != 4)
        return true;
    for (qsizetype g = 0; g < 4; ++g) {
        const QString& group = groups[g];
        if (group.isEmpty() || group.size() > 3 ||
            !std::all_of(group.begin(), group.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return true;
        const int value = group.toInt();
        // For example, "010" reads as 10 and is refused; "00" reads as 0 and passes, except as the
        // first group.
        if (value > 255 || (group[0] == u'0' && (g == 0 || value != 0)))
            return true;
    }
    return false;
}
