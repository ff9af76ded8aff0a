#pragma once
// How this process runs: with windows for a person, or as a batch job that shows nothing
// and answers every question with its default. The entry sets it once before start-up; the
// services that would otherwise wait for a person (modal forms, the MySQL login, the wait
// cursor, opening an export) ask it.
struct RunMode {
    bool batch = false; // --batch or --script: no window is shown
    bool debug = false; // "/debug" was the first argument

    static const RunMode &current();
    static void set(const RunMode &mode);
};
