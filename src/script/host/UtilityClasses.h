#pragma once
// Small classes scripts create for themselves: TRegExp (Perl-compatible matching over the
// script's UTF-16 text, with the match walk Exec / ExecNext) and TSearchObj (a folder search
// with the Windows attribute filter, DOS date-times and 64-bit sizes).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QDateTime>

void RegisterUtilityClasses(orvanta::script::Engine &e, HostObjects &objects);

// The packed DOS date-time of a local time: date in the high word (years from 1980, month,
// day), time in the low word (hours, minutes, seconds / 2). Times before 1980 give
// 1980-01-01 00:00:00, after 2107 the last second of 2107.
qint32 DosDateTime(const QDateTime &local);
QDateTime DosDateTimeToLocal(qint32 packed);
