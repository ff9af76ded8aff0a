// orvanta-script: runs one script file from the command line. Output goes
// through WriteLn (stdout); message boxes print to stderr and read their
// answer from stdin, so scripts can be checked without a desktop.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

// Console Dialogs: each prompt flushes stdout before writing to stderr, so prompts and script
// output appear in order, and answers come line by line from stdin.
class ConsoleDialogs : public Dialogs {
public:
    void showMessage(const std::u16string &text) override
    {
        std::cout.flush();
        std::cerr << utf16ToUtf8(text) << std::endl;
    }
    int messageDlg(const std::u16string &text, int, int buttons, int) override
    {
        std::cout.flush();
        std::cerr << utf16ToUtf8(text) << std::endl;
        struct B {
            int bit, result;
            const char *name;
        };
        static const B all[] = {{1, 6, "yes"},       {2, 7, "no"},         {4, 1, "ok"},      {8, 2, "cancel"},
                                {16, 3, "abort"},    {32, 4, "retry"},     {64, 5, "ignore"}, {128, 8, "all"},
                                {256, 9, "notoall"}, {512, 10, "yestoall"}};
        // The default is the result of the first button in table order whose bit is set in
        // buttons, or 1 if none is. It is returned at end of input or for a reply that is neither
        // a button name nor an integer.
        int deflt = 1;
        for (auto &b : all)
            if (buttons & b.bit) {
                deflt = b.result;
                break;
            }
        std::string line;
        if (!std::getline(std::cin, line))
            return deflt;
        // Replies match case-insensitively after trailing spaces and carriage returns are dropped,
        // so "Yes\r" returns 6.
        for (auto &ch : line)
            ch = (char)std::tolower((unsigned char)ch);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        for (auto &b : all)
            if (line == b.name)
                return b.result;
        try {
            return std::stoi(line);
        } catch (...) {
            return deflt;
        }
    }
    bool inputQuery(const std::u16string &caption, const std::u16string &prompt, std::u16string &value) override
    {
        std::cout.flush();
        std::cerr << utf16ToUtf8(caption) << ": " << utf16ToUtf8(prompt) << std::endl;
        std::string line;
        // At end of input it returns false and leaves value untouched.
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        value = utf8ToUtf16(line);
        return true;
    }
};

int usage()
{
    std::cerr << "usage: orvanta-script [--save-cache OUT.dcu] FILE.pas [ARGS...]\n"
                 "       orvanta-script --load-cache FILE.dcu [ARGS...]\n";
    return 2;
}

std::string folderOf(const std::string &path)
{
    // Only '/' is a separator; a bare file name yields ".".
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    std::string file, saveCache, loadCache;
    int i = 1;
    // Options are read only up to the first other word, which becomes the script file; the rest go
    // to the script. An option with no value after it is itself taken as the file name.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--save-cache" && i + 1 < argc)
            saveCache = argv[++i];
        else if (a == "--load-cache" && i + 1 < argc)
            loadCache = argv[++i];
        else if (a == "--help" || a == "-h")
            return usage();
        else {
            file = a;
            ++i;
            break;
        }
    }
    if (file.empty() && loadCache.empty())
        return usage();
    std::vector<std::string> params;
    for (; i < argc; ++i)
        params.push_back(argv[i]);

    Engine engine;
    ConsoleDialogs dialogs;
    engine.setDialogs(&dialogs);
    // The default argument lets WriteLn print an empty line. Each host routine flushes stdout so
    // its output stays ordered with stderr prompts and reports.
    engine.addFunction("procedure WriteLn(S: Variant = '')", [](HostCall &c) {
        std::cout << (c.args[0].isArray() ? std::string("(array)") : c.args[0].toUtf8()) << '\n';
        std::cout.flush();
    });
    engine.addFunction("procedure Write(S: Variant)", [](HostCall &c) {
        std::cout << c.args[0].toUtf8();
        std::cout.flush();
    });
    engine.addFunction("function ParamCount: Integer",
                       [&](HostCall &c) { c.result = Value::integer((int64_t)params.size()); });
    // Index 0 is the script path as given, 1..ParamCount are the trailing arguments, and any other
    // index yields an empty string.
    engine.addFunction("function ParamStr(Index: Integer): string", [&](HostCall &c) {
        int64_t k = c.args[0].toInt();
        if (k == 0)
            c.result = Value::fromUtf8(file);
        else if (k >= 1 && k <= (int64_t)params.size())
            c.result = Value::fromUtf8(params[(size_t)k - 1]);
        else
            c.result = Value::string(u"");
    });

    std::string shownName = file;
    bool ok;
    // With a cache, the source is never read and errors name the cache file. Otherwise the
    // script's folder is set as the include path before compiling.
    if (!loadCache.empty()) {
        shownName = loadCache;
        ok = engine.loadCompiledFile(loadCache);
    } else {
        std::ifstream f(file, std::ios::binary);
        if (!f) {
            std::cerr << file << ": cannot open file" << std::endl;
            return 2;
        }
        std::ostringstream ss;
        ss << f.rdbuf();
        engine.setIncludePath({folderOf(file)});
        ok = engine.compile(ss.str(), file);
    }
    auto report = [&](const char *kind) {
        const ErrorInfo &e = engine.lastError();
        std::cout.flush();
        std::cerr << (e.unit.empty() ? shownName : e.unit) << ":" << e.position() << ": " << kind
                  << " error: " << e.message << std::endl;
    };
    // Exit codes: 1 for compile or cache-load errors, 2 for usage, unreadable file or failed cache
    // save, 3 for run-time errors, 0 for success.
    if (!ok) {
        report("compile");
        return 1;
    }
    // The cache is written before execution, so it exists even when the script later fails at run
    // time.
    if (!saveCache.empty() && !engine.saveCompiledFile(saveCache)) {
        std::cerr << saveCache << ": " << engine.lastError().message << std::endl;
        return 2;
    }
    if (!engine.execute()) {
        report("run-time");
        return 3;
    }
    return 0;
}
