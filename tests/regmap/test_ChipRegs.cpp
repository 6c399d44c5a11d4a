// The one register table: it agrees with the definition file the program loads, and its fields read and write the
// bits they name.
#include <gtest/gtest.h>

#include <cstdlib>

#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"

namespace {

std::string DefFile() { return std::string(std::getenv("QD_SOURCE_DIR")) + "/data/RMDefFile.txt"; }

TEST(ChipRegs, TableMatchesTheDefinitionFile) {
  cRegMap map;
  ASSERT_TRUE(map.OpenRegMapDefFile(DefFile()));
  ASSERT_EQ(map.RegCount() + 1, static_cast<int>(kChipRegs.size()));
  for (const ChipReg& r : kChipRegs) {
    const int idx = map.GetRegIdx(r.address);
    ASSERT_GE(idx, 0) << r.name;
    std::string name;
    map.GetRegName(idx, name);
    int width = 0;
    map.GetRegLength(r.address, width);
    EXPECT_EQ(name, r.name) << r.address;
    EXPECT_EQ(width, r.width) << r.name;
  }
  EXPECT_EQ(kChipRegs[static_cast<size_t>(ProfileReg(7))].name, std::string("PROFILE7"));
  EXPECT_TRUE(IsProfileReg(kRegProfileLast));
  EXPECT_FALSE(IsProfileReg(kRegDRGRate));
  EXPECT_FALSE(IsProfileReg(kRegProfileLast + 1));
}

TEST(ChipRegs, FieldsReadAndWriteTheirBits) {
  //                     bit 15      8       0
  const std::string reg1 = "1010011000100001";
  struct Case {
    RegField field;
    uint64_t value;
  };
  const Case cases[] = {
      {kFieldPLLLock, 1},    {kFieldPLLInDiv, 0}, {kFieldPLLBypass, 1}, {kFieldClockInput, 1},
      {kFieldPLLN, 0b10011}, {kFieldPLL2x, 0},    {kFieldPLLOutDiv, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldOf(reg1, c.field), c.value) << c.field.lsb;
    std::string zeros(16, '0');
    ASSERT_TRUE(SetFieldOf(zeros, c.field, c.value));
    EXPECT_EQ(FieldOf(zeros, c.field), c.value) << c.field.lsb;
    EXPECT_EQ(zeros.find('1') == std::string::npos, c.value == 0);
  }
  // Only the field's own bits change; a value wider than the field leaves the rest alone.
  std::string r0(32, '1');
  ASSERT_TRUE(SetFieldOf(r0, kFieldProfileSelect, 0b1010));
  EXPECT_EQ(r0, std::string(9, '1') + "010" + std::string(20, '1'));
  // Short texts: missing bits read as 0, and a field that does not fit is not written.
  EXPECT_EQ(FieldOf("1", kFieldModulusEnable), 0u);
  std::string shortText = "1111";
  EXPECT_FALSE(SetFieldOf(shortText, kFieldDACWord, 0));
  EXPECT_EQ(shortText, "1111");
  EXPECT_FALSE(BitOf("1", -1));
  EXPECT_TRUE(BitOf("10", 1));
}

}  // namespace
