// The register map definition file reader: any file loads or is refused without harm, and whatever it loaded is a
// well-formed map (unique addresses, binary defaults four bits per hex digit, index order kept).

#include "regmap/cRegMap.h"
#include "sim/SimChip.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void CheckMap(cRegMap& map) {
  const int last = map.RegCount();
  FUZZ_CHECK(last >= -1);
  for (int idx = 0; idx <= last; ++idx) {
    const int address = map.GetRegAddr(idx);
    FUZZ_CHECK(address >= 0);
    FUZZ_CHECK(map.GetRegIdx(address) == idx);
    std::string value, def, name;
    int width = -1;
    FUZZ_CHECK(map.GetRegValue(address, value) && map.GetRegDefault(address, def) && value == def);
    FUZZ_CHECK(map.GetRegLength(address, width) && width == static_cast<int>(def.size()) && width % 4 == 0);
    FUZZ_CHECK(def.find_first_not_of("01") == std::string::npos);
    FUZZ_CHECK(!map.GetRegName(idx, name));
    if (width > 0) {
      int bit = -1;
      FUZZ_CHECK(map.SetRegBitValue(address, width - 1, 1) && map.GetRegBitValue(address, width - 1, bit) && bit == 1);
      FUZZ_CHECK(!map.SetRegBitValue(address, width, 1));
    }
  }
  std::string name;
  FUZZ_CHECK(map.GetRegAddr(last + 1) == -1 && map.GetRegName(last + 1, name));
  map.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile file;
  file.Set(std::string_view(reinterpret_cast<const char*>(data), size));

  cRegMap map;
  const bool loaded = map.OpenRegMapDefFile(file.Path());
  FUZZ_CHECK(map.RegMapDefFileLoaded() == loaded);
  CheckMap(map);

  // A second load into a filled map stops at its first register, a duplicate.
  if (loaded && map.RegCount() >= 0) {
    FUZZ_CHECK(!map.OpenRegMapDefFile(file.Path()));
    FUZZ_CHECK(!map.RegMapDefFileLoaded());
  }

  // The simulated chip built from the same file has the same registers.
  const SimChip chip = SimChip::FromDefFile(file.Path());
  for (int idx = 0; idx <= map.RegCount(); ++idx) {
    const int address = map.GetRegAddr(idx);
    int width = 0;
    map.GetRegLength(address, width);
    FUZZ_CHECK(chip.HasRegister(address) && chip.RegisterWidth(address) == width);
  }
  return 0;
}
