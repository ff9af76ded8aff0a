// Inputs that once crashed or leaked under the fuzzer. Each must compile or
// fail cleanly, survive a trip through the compiled cache, and run if it
// compiled. Built with sanitizers, this repeats what the fuzzer saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

class Silent : public Dialogs {
public:
    void showMessage(const std::u16string &) override { }
    int messageDlg(const std::u16string &, int, int, int) override { return 1; }
    bool inputQuery(const std::u16string &, const std::u16string &, std::u16string &) override { return false; }
};

TEST(FuzzRegressions, EachInputIsHandledCleanly)
{
    std::filesystem::path dir = std::filesystem::path(ORVANTA_SCRIPT_TEST_DIR) / "fuzz_regressions";
    int seen = 0;
    for (auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        Engine e;
        Silent s;
        e.setDialogs(&s);
        if (e.compile(ss.str())) {
            auto image = e.saveCompiled();
            ASSERT_TRUE(e.loadCompiled(image)) << entry.path() << ": " << e.lastError().message;
            e.execute();
        } else {
            EXPECT_FALSE(e.lastError().message.empty()) << entry.path();
        }
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

} // namespace
