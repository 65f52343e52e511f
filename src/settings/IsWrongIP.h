#pragma once

#include <QString>

// True when the text (not trimmed) is NOT a dotted-quad IPv4 address: four
// groups of one to three ASCII digits, each at most 255. The first group may
// not begin with "0"; the others only when their value is 0 ("0", "000").
bool IsWrongIP(const QString& ip);
