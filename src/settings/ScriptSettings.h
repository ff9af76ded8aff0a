#pragma once
// The [script] section of settings.ini: how long one call into the project's script may run.
//
//   timelimit=SECONDS  seconds (a fraction allowed) one call into the script (an event handler, the main block, a
//                      function the player calls) may run before it is stopped with an error;
//                      0 turns the limit off. 30 by default when a person uses the player; off in
//                      batch mode unless the key is set, since a batch job may run long on purpose.
#include "settings/AppContext.h"

#include <QString>

struct ScriptSettings {
    double timeLimitSeconds = 30; // 0: no limit
    // Ends the message of a call that ran out of time: where to raise the limit.
    QString timeLimitHint;

    static ScriptSettings read(const AppContext &ctx, bool batch);
};
