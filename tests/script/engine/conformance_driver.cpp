// Runs one .pas file through orvanta-script and compares everything it
// prints (stdout and stderr, in order) with the file's "// expect:" lines.
// "// stdin:" lines are fed to the script's standard input and "// exit: N"
// sets the expected exit status (0 by default).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Only trailing CR and LF are stripped, so "3\r\n" becomes "3" while trailing spaces stay and
// still count when lines are compared.
static std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

int main(int argc, char **argv)
{
    // Exit status 2 marks a problem with the driver itself or its input, kept apart from 1, which
    // means the script's output or exit code differed.
    if (argc != 3) {
        std::cerr << "usage: conformance_driver RUNNER FILE.pas\n";
        return 2;
    }
    std::string runner = argv[1], path = argv[2];
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        return 2;
    }
    std::vector<std::string> expected, input;
    int expectedExit = 0;
    std::string line;
    // The tag may appear anywhere in a line, so "x := 1; // expect: 3" yields "3": the text after
    // the tag loses one leading space and any trailing CR/LF.
    auto takeAfter = [](const std::string &l, const std::string &tag, std::string &out) {
        auto k = l.find(tag);
        if (k == std::string::npos)
            return false;
        out = l.substr(k + tag.size());
        if (!out.empty() && out[0] == ' ')
            out.erase(0, 1);
        out = trimRight(out);
        return true;
    };
    // The tags are tried in the order expect, stdin, exit, so each line feeds at most one list; a
    // non-numeric "// exit:" value becomes 0 through atoi.
    while (std::getline(in, line)) {
        std::string v;
        if (takeAfter(line, "// expect:", v))
            expected.push_back(v);
        else if (takeAfter(line, "// stdin:", v))
            input.push_back(v);
        else if (takeAfter(line, "// exit:", v))
            expectedExit = std::atoi(v.c_str());
    }
    // The script runs from its own directory under its bare file name, so relative paths inside it
    // resolve next to the .pas file; a path without a slash uses ".".
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    char tmpl[] = "/tmp/orvanta-stdin-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return 2;
    {
        // Every stdin line gets its own newline, so two lines "a" and "b" become "a\nb\n"; with no
        // stdin lines the file is empty.
        std::string all;
        for (auto &s : input)
            all += s + "\n";
        if (write(fd, all.data(), all.size()) != (ssize_t)all.size())
            return 2;
        close(fd);
    }
    // 2>&1 merges stderr into the same pipe, so both streams are compared as one interleaved
    // sequence of lines.
    std::string cmd = "cd '" + dir + "' && '" + runner + "' '" + name + "' < '" + tmpl + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return 2;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    unlink(tmpl);
    // A normal exit gives its status; death by a signal gives 128 plus the signal number, so
    // SIGSEGV (11) reads as 139.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);

    std::vector<std::string> actual;
    std::istringstream ss(out);
    // getline adds no empty last line for output that ends in a newline, so "1\n2\n" gives exactly
    // two lines.
    while (std::getline(ss, line))
        actual.push_back(trimRight(line));

    bool ok = actual == expected && code == expectedExit;
    if (!ok) {
        std::cerr << path << ": output differs (exit " << code << ", expected " << expectedExit << ")\n";
        // The report runs to the longer list, fills the shorter side with "<missing>" and marks
        // each differing line with "!!".
        size_t m = std::max(actual.size(), expected.size());
        for (size_t i = 0; i < m; ++i) {
            std::string a = i < actual.size() ? actual[i] : "<missing>";
            std::string e = i < expected.size() ? expected[i] : "<missing>";
            std::cerr << (a == e ? "   " : "!! ") << "line " << i + 1 << ": got [" << a << "] want [" << e << "]\n";
        }
        return 1;
    }
    std::cout << path << ": " << expected.size() << " lines match\n";
    return 0;
}
