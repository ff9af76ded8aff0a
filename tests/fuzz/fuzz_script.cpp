// libFuzzer entry: feeds arbitrary bytes to the lexer, parser and compiler,
// and to the compiled-cache loader; what compiles also runs, under a step
// limit and with the file-touching members replaced, so that the run-time
// library is exercised too. Nothing here may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

class Silent : public Dialogs {
public:
    void showMessage(const std::u16string &) override { }
    int messageDlg(const std::u16string &, int, int, int) override { return 1; }
    bool inputQuery(const std::u16string &, const std::u16string &, std::u16string &v) override
    {
        v = u"fuzz";
        return true;
    }
};

Engine *makeEngine()
{
    auto *e = new Engine;
    static Silent silent;
    e->setDialogs(&silent);
    e->setUnitLoader([](const std::string &name) -> std::optional<std::string> {
        if (name == "u.pas")
            return std::string("procedure U(s: String); begin ShowMessage(s) end; begin end.");
        return std::nullopt;
    });
    e->setIncludePath({"/nonexistent-fuzz-dir"});
    e->limits().maxSteps = 20000;
    e->limits().maxCallDepth = 200;
    // Scripts under test must not write or read the machine's files.
    auto refuse = [](HostCall &) { throw ScriptError("files are off while fuzzing", "EFOpenError"); };
    e->addClass("TStrings", "TPersistent")
        .method("procedure LoadFromFile(const FileName: string)", refuse)
        .method("procedure SaveToFile(const FileName: string)", refuse)
        .method("procedure LoadFromFileAnsi(const FileName: string)", refuse)
        .method("procedure SaveToFileAnsi(const FileName: string)", refuse);
    e->addClass("TFileStream", "TStream").constructor("constructor Create(Filename: String; Mode: Word)", refuse);
    e->addClass("TMemoryStream", "TStream")
        .method("procedure LoadFromFile(const FileName: string)", refuse)
        .method("procedure SaveToFile(const FileName: string)", refuse);
    e->addClass("TCustomIniFile", "TObject").constructor("constructor Create(const FileName: string)", refuse);
    e->addClass("TMemIniFile", "TCustomIniFile")
        .constructor("constructor Create(const FileName: string)", refuse)
        .constructor("constructor CreateUTF8(const FileName: string)", refuse);
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine *engine = makeEngine();
    if (size > 0 && data[0] == 0xDC) {
        std::vector<uint8_t> bytes(data + 1, data + size);
        if (engine->loadCompiled(bytes))
            engine->execute();
        return 0;
    }
    std::string src(reinterpret_cast<const char *>(data), size);
    if (engine->compile(src)) {
        std::vector<uint8_t> image = engine->saveCompiled();
        if (!engine->loadCompiled(image))
            __builtin_trap(); // a cache we wrote must load again
        engine->execute();
        engine->call("F", {Value::integer(1), Value::fromUtf8("x")});
        engine->evaluate("1 + 2");
        // Flip one byte: the loader must reject it cleanly or accept it, never crash.
        if (!image.empty()) {
            image[size % image.size()] ^= 0x5A;
            engine->loadCompiled(image);
        }
    }
    return 0;
}
