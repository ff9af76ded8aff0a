/*
 * One process-wide mode, neither batch nor debug until set copies another in.
 */
#include "core/RunMode.h"

namespace {
RunMode g_mode;
}

const RunMode &RunMode::current() { return g_mode; }

void RunMode::set(const RunMode &mode) { g_mode = mode; }
