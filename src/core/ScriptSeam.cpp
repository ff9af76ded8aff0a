/*
 * Keeps the installed script host, creating the empty seam when none is installed or after
 * InstallScriptHost(nullptr).
 */
#include "core/ScriptSeam.h"

static std::unique_ptr<ScriptSeam> g_host;

ScriptSeam &ScriptHost()
{
    if (!g_host)
        g_host = std::make_unique<ScriptSeam>();
    return *g_host;
}

void InstallScriptHost(std::unique_ptr<ScriptSeam> host) { g_host = std::move(host); }
