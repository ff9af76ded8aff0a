#include "app/Globals.h"

static Globals g_globals;

Globals &G() { return g_globals; }

void ResetGlobals() { g_globals = Globals(); }
