#pragma once
// What every benchmark measures with: elapsed milliseconds and the resident memory.
#include <chrono>
#include <fstream>
#include <string>

inline double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The process's resident memory in kB (0 where /proc is not there).
inline long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
