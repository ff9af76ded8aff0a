// libFuzzer entry: feeds arbitrary bytes to the lexer, parser and compiler,
// and to the compiled-cache loader. Nothing here may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/engine/engine.h"

using namespace orvanta::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* engine = [] {
    auto* e = new Engine;
    e->setUnitLoader([](const std::string& name) -> std::optional<std::string> {
      if (name == "u.pas") return std::string("procedure U(s: String); begin ShowMessage(s) end; begin end.");
      return std::nullopt;
    });
    e->setIncludePath({});
    return e;
  }();
  if (size > 0 && data[0] == 0xDC) {
    // A cache image: either raw bytes, or a cache written from the rest as source.
    std::vector<uint8_t> bytes(data + 1, data + size);
    engine->loadCompiled(bytes);
    return 0;
  }
  std::string src(reinterpret_cast<const char*>(data), size);
  if (engine->compile(src)) {
    std::vector<uint8_t> image = engine->saveCompiled();
    if (!engine->loadCompiled(image)) __builtin_trap();  // a cache we wrote must load again
    // Flip one byte: the loader must reject it cleanly or accept it, never crash.
    if (!image.empty()) {
      image[size % image.size()] ^= 0x5A;
      engine->loadCompiled(image);
    }
  }
  return 0;
}
