// Times the same small programs in our engine, python3 and lua5.4, and
// prints times, ratios and peak memory. Each program runs in its own process
// so that peak memory is the program's own; each reports the time of its
// work alone, without interpreter start-up.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

struct Program {
    const char *name;
    const char *pascal;
    const char *python;
    const char *lua;
};

// Python and Lua print the elapsed seconds of the work on their last line.
// The Python loops sit in a function, where locals are fast and `s += 'x'`
// appends in place, as a Python programmer would write them.
const Program kPrograms[] = {
    {"fib(27)",
     "function Fib(n: Integer): Integer;\n"
     "begin\n  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\nend;\n"
     "begin\n  Check(Fib(27));\nend.\n",
     "import time\ndef fib(n):\n    return n if n < 2 else fib(n-1) + fib(n-2)\n"
     "t=time.perf_counter()\nr=fib(27)\nt=time.perf_counter()-t\nassert r==196418\nprint(t)\n",
     "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
     "local t=os.clock()\nlocal r=fib(27)\nt=os.clock()-t\nassert(r==196418)\nprint(t)\n"},
    {"10M-iteration integer loop",
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 10000000 do s := s + i mod 7;\n  Check(s);\nend.\n",
     "import time\ndef main():\n    t=time.perf_counter()\n    s=0\n    for i in range(1,10000001):\n        s += i % "
     "7\n"
     "    t=time.perf_counter()-t\n    assert s==29999997\n    print(t)\nmain()\n",
     "local t=os.clock()\nlocal s=0\nfor i=1,10000000 do s = s + i % 7 "
     "end\nt=os.clock()-t\nassert(s==29999997)\nprint(t)\n"},
    {"1M-char string by concatenation",
     "var s: String; i: Integer;\nbegin\n  s := '';\n  for i := 1 to 1000000 do s := s + 'x';\n  "
     "Check(Length(s));\nend.\n",
     "import time\ndef main():\n    t=time.perf_counter()\n    s=''\n    for i in range(1000000):\n        s += 'x'\n"
     "    t=time.perf_counter()-t\n    assert len(s)==1000000\n    print(t)\nmain()\n",
     // Lua's `..` in a loop copies the whole string each time (quadratic);
     // the idiomatic buffer is what a Lua programmer would write.
     "local t=os.clock()\nlocal b={}\nfor i=1,1000000 do b[#b+1]='x' end\nlocal s=table.concat(b)\n"
     "t=os.clock()-t\nassert(#s==1000000)\nprint(t)\n"},
    {"1M property reads (host object)",
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := s + Counter.Value;\n  Check(s);\nend.\n",
     "import time\nclass Counter:\n    def __init__(self): self._v = 3\n    @property\n    def Value(self): return "
     "self._v\n"
     "def main():\n    c=Counter()\n    t=time.perf_counter()\n    s=0\n    for i in range(1000000):\n        s += "
     "c.Value\n"
     "    t=time.perf_counter()-t\n    assert s==3000000\n    print(t)\nmain()\n",
     "local C={_v=3}\nlocal c=setmetatable({}, {__index=function(t,k) if k=='Value' then return C._v end end})\n"
     "local t=os.clock()\nlocal s=0\nfor i=1,1000000 do s = s + c.Value "
     "end\nt=os.clock()-t\nassert(s==3000000)\nprint(t)\n"},
    {"1M method calls (host object)",
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := s + Counter.Add(i);\n  Check(s);\nend.\n",
     "import time\nclass Counter:\n    def __init__(self): self._v = 3\n    def Add(self, n): return self._v + n\n"
     "def main():\n    c=Counter()\n    t=time.perf_counter()\n    s=0\n    for i in range(1,1000001):\n        s += "
     "c.Add(i)\n"
     "    t=time.perf_counter()-t\n    assert s==500003500000\n    print(t)\nmain()\n",
     "local Counter={_v=3}\nfunction Counter:Add(n) return self._v + n end\n"
     "local t=os.clock()\nlocal s=0\nfor i=1,1000000 do s = s + Counter:Add(i) "
     "end\nt=os.clock()-t\nassert(s==500003500000)\nprint(t)\n"},
};

const int64_t kExpected[] = {196418, 29999997, 1000000, 3000000, 500003500000};

struct Counter {
    int64_t v = 3;
};

struct Result {
    double seconds = -1;
    long maxRssKb = 0;
};

// Runs fn in a child process; fn returns seconds (negative on failure).
template<class F> Result inChild(F fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double s = fn();
        if (write(fds[1], &s, sizeof s) != sizeof s)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double s = -1;
    if (read(fds[0], &s, sizeof s) != sizeof s)
        s = -1;
    close(fds[0]);
    int status = 0;
    struct rusage ru { };
    wait4(pid, &status, 0, &ru);
    return {s, ru.ru_maxrss};
}

double runEngine(size_t idx)
{
    Engine e;
    Counter counter;
    e.addClass("TCounter", "TObject")
        .property("Value", "Integer",
                  [](HostCall &c) { c.result = Value::integer(static_cast<Counter *>(c.instance)->v); })
        .method("function Add(N: Integer): Integer", [](HostCall &c) {
            c.result = Value::integer(static_cast<Counter *>(c.instance)->v + c.args[0].toInt());
        });
    e.addObject("Counter", e.registerObject(&counter, "TCounter"), "TCounter");
    int64_t got = -1;
    e.addFunction("procedure Check(V: Int64)", [&](HostCall &c) { got = c.args[0].toInt(); });
    if (!e.compile(kPrograms[idx].pascal)) {
        std::cerr << "compile error: " << e.lastError().message << " at " << e.lastError().position() << "\n";
        return -1;
    }
    auto t0 = std::chrono::steady_clock::now();
    bool ok = e.execute();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok || got != kExpected[idx]) {
        std::cerr << "run failed: " << e.lastError().message << " (result " << got << ")\n";
        return -1;
    }
    return s;
}

Result externalWithRss(const std::string &interp, const std::string &code)
{
    char path[] = "/tmp/orvanta-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return {};
    if (write(fd, code.data(), code.size()) != (ssize_t)code.size())
        return {};
    close(fd);
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execlp(interp.c_str(), interp.c_str(), path, (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    struct rusage ru { };
    wait4(pid, &status, 0, &ru);
    unlink(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {std::atof(text.c_str()), ru.ru_maxrss};
}

// Best of a few runs, so that one noisy run does not decide the ratio.
template<class F> Result best(int runs, F f)
{
    Result b;
    for (int i = 0; i < runs; ++i) {
        Result r = f();
        if (r.seconds < 0)
            return r;
        if (b.seconds < 0 || r.seconds < b.seconds)
            b.seconds = r.seconds;
        b.maxRssKb = std::max(b.maxRssKb, r.maxRssKb);
    }
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%-34s %10s %10s %10s %8s %8s   %s\n", "program (best of runs)", "orvanta s", "python3 s", "lua5.4 s",
                "py/orv", "lua/orv", "peak RSS MB orvanta/python3/lua5.4");
    bool allOk = true, meetsTarget = true;
    for (size_t i = 0; i < sizeof kPrograms / sizeof kPrograms[0]; ++i) {
        Result o = best(runs, [&] { return inChild([&] { return runEngine(i); }); });
        Result p = best(runs, [&] { return externalWithRss("python3", kPrograms[i].python); });
        Result l = best(runs, [&] { return externalWithRss("lua5.4", kPrograms[i].lua); });
        auto ratio = [&](const Result &r) { return (o.seconds > 0 && r.seconds > 0) ? r.seconds / o.seconds : 0.0; };
        std::printf("%-34s %10.4f %10.4f %10.4f %7.2fx %7.2fx   %.1f / %.1f / %.1f\n", kPrograms[i].name, o.seconds,
                    p.seconds, l.seconds, ratio(p), ratio(l), o.maxRssKb / 1024.0, p.maxRssKb / 1024.0,
                    l.maxRssKb / 1024.0);
        if (o.seconds < 0)
            allOk = false;
        if (l.seconds > 0 && o.seconds > l.seconds)
            meetsTarget = false;
    }
    std::printf("\nratios above 1.00x mean our engine is faster. target: not slower than lua5.4 on any program: %s\n",
                meetsTarget ? "met" : "NOT met");
    return allOk ? 0 : 1;
}
