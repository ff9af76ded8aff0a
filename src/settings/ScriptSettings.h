#pragma once
// The [script] section of settings.ini: how long one call into the project's script may run,
// and how much memory the script may take.
//
//   timelimit=SECONDS  seconds (a fraction allowed) one call into the script (an event handler, the main block, a
//                      function the player calls) may run before it is stopped with an error;
//                      0 turns the limit off. 30 by default when a person uses the player; off in
//                      batch mode unless the key is set, since a batch job may run long on purpose.
//   memorylimit=MB     the program's resident memory a script may take it to before it is stopped
//                      with an out-of-memory error. Unset: no limit of its own, but a script is
//                      stopped while the computer still has a reserve of memory left (and below the
//                      limit of a container the program runs in), so that the system does not end
//                      the program. 0 turns the memory guard off.
#include "settings/AppContext.h"

#include <QString>

#include <cstddef>

struct ScriptSettings {
    double timeLimitSeconds = 30; // 0: no limit
    // Ends the message of a call that ran out of time: where to raise the limit.
    QString timeLimitHint;
    size_t maxResidentBytes = 0;  // 0: no limit
    size_t minAvailableBytes = 0; // the machine's memory kept free; 0: not watched
    QString memoryLimitHint;

    static ScriptSettings read(const AppContext &ctx, bool batch);

    // Where the control groups are mounted.
    static constexpr const char *kCgroupRoot = "/sys/fs/cgroup";
    // The memory of the machine, or of the container the program runs in where that is less;
    // 0 where the system does not say.
    static size_t machineMemoryBytes(const QString &cgroupRoot = QString::fromLatin1(kCgroupRoot));
    // What the guard keeps free of `total`: a sixteenth, at least 64 MB and at most 256 MB.
    static size_t reserveFor(size_t total);
};
