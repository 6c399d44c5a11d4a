#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "regmap/cRegMap.h"

namespace {

std::string ShippedDefFile() {
  const char* root = std::getenv("QD_SOURCE_DIR");
  return std::string(root ? root : ".") + "/data/RMDefFile.txt";
}

std::string WriteTemp(const std::string& name, const std::string& content) {
  const auto path = std::filesystem::path(testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

std::vector<int> Addresses(const cRegMap& m) {
  std::vector<int> a;
  for (int i = 0; i <= m.RegCount(); ++i) a.push_back(m.GetRegAddr(i));
  return a;
}

const std::string kHeader = "\"REGISTER MAP DEFINITION FILE\",\"REV\",\"1.0\"\r\n\"Name\",\"Addr\",\"Default\"\r\n";

}  // namespace

// The windows and the board object address registers 0x00..0x10 by index and rely on these widths.
TEST(RegMapDefFile, ShippedFileHasTheRegistersTheWindowsUse) {
  cRegMap m;
  ASSERT_TRUE(m.OpenRegMapDefFile(ShippedDefFile()));
  EXPECT_TRUE(m.RegMapDefFileLoaded());
  ASSERT_EQ(m.RegCount(), 16);
  const int widths[17] = {32, 16, 32, 32, 16, -1, 64, 64, 32, 48, 48, 48, 48, 48, 48, 48, 48};
  for (int i = 0; i <= 16; ++i) {
    EXPECT_EQ(m.GetRegAddr(i), i);
    int len = 0;
    ASSERT_TRUE(m.GetRegLength(i, len));
    if (widths[i] > 0)
      EXPECT_EQ(len, widths[i]) << "register " << i;
    else
      EXPECT_TRUE(len > 0 && len % 8 == 0) << "register 5 width " << len;
    std::string name;
    EXPECT_FALSE(m.GetRegName(i, name));
    EXPECT_FALSE(name.empty());
  }
  std::string name;
  m.GetRegName(0, name);
  EXPECT_EQ(name, "CFR1");
  // The PLL is bypassed by default (register 1 bit 5), so the system clock starts equal to the external clock.
  int pllPowerDown = 0;
  ASSERT_TRUE(m.GetRegBitValue(1, 5, pllPowerDown));
  EXPECT_EQ(pllPowerDown, 1);
}

TEST(RegMapDefFile, LoadResultsAndWhatStaysAfterAFailure) {
  struct Case {
    const char* what;
    std::string content;
    bool loaded;
    std::vector<int> addresses;  // registers in the map afterwards
  } cases[] = {
      {"complete with EORM", kHeader + "\"A\",00,0000\r\n\"B\",01,00\r\n\"EORM\",\"\",\"\"\r\n", true, {0, 1}},
      {"records after EORM are not read", kHeader + "\"A\",00,00\r\n\"EORM\",,\r\n\"B\",01,00\r\n", true, {0}},
      {"list ends with the end of the file", kHeader + "\"A\",00,00\r\n\"B\",01,00", true, {0, 1}},
      {"trailing empty lines after the list", kHeader + "\"A\",00,00\r\n\r\n  \r\n", true, {0}},
      {"LF line ends, lower-case hex", kHeader + "\"A\",0a,ff\n\"B\",1F,00\n", true, {10, 31}},
      {"header version 1.1",
       "\"REGISTER MAP DEFINITION FILE\",\"REV\",\"1.1\"\r\n\"t\",\"t\",\"t\"\r\n\"A\",00,00\r\n",
       false,
       {}},
      {"header in lower case", "\"register map definition file\",\"REV\",\"1.0\"\r\n\"t\",\"t\",\"t\"\r\n", false, {}},
      {"header with two fields", "\"REGISTER MAP DEFINITION FILE\",\"REV\"\r\n", false, {}},
      {"empty file", "", false, {}},
      {"ends after the header", "\"REGISTER MAP DEFINITION FILE\",\"REV\",\"1.0\"\r\n", false, {}},
      {"blank record", kHeader + "\"A\",00,00\r\n\"B\",,\r\n\"C\",02,00\r\n", false, {0}},
      {"empty line inside the list", kHeader + "\"A\",00,00\r\n\r\n\"C\",02,00\r\n", false, {0}},
      {"duplicate address", kHeader + "\"A\",00,00\r\n\"B\",01,00\r\n\"C\",00,00\r\n", false, {0, 1}},
      {"address not hex", kHeader + "\"A\",00,00\r\n\"B\",0G,00\r\n", false, {0}},
      {"address with a prefix", kHeader + "\"A\",0x01,00\r\n", false, {}},
      {"address missing", kHeader + "\"A\",,00\r\n", false, {}},
      {"address beyond 32 bits", kHeader + "\"A\",100000000,00\r\n", false, {}},
      {"default not hex", kHeader + "\"A\",00,00\r\n\"B\",01,12X4\r\n", false, {0}},
      {"file ends inside a record", kHeader + "\"A\",00,00\r\n\"B\",01", false, {0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    cRegMap m;
    const std::string path = WriteTemp("def" + std::to_string(n++) + ".txt", c.content);
    EXPECT_EQ(m.OpenRegMapDefFile(path), c.loaded) << c.what;
    EXPECT_EQ(m.RegMapDefFileLoaded(), c.loaded) << c.what;
    EXPECT_EQ(Addresses(m), c.addresses) << c.what;
  }
}

TEST(RegMapDefFile, MissingFileAndSecondLoadFail) {
  cRegMap m;
  EXPECT_FALSE(m.OpenRegMapDefFile(testing::TempDir() + "/no-such-file.txt"));
  EXPECT_FALSE(m.RegMapDefFileLoaded());
  EXPECT_EQ(m.RegCount(), -1);

  ASSERT_TRUE(m.OpenRegMapDefFile(ShippedDefFile()));
  // A second load runs into the first register already present; the map keeps its registers.
  EXPECT_FALSE(m.OpenRegMapDefFile(ShippedDefFile()));
  EXPECT_FALSE(m.RegMapDefFileLoaded());
  EXPECT_EQ(m.RegCount(), 16);
}

TEST(RegMapDefFile, FieldsKeepQuotedTextAndDefaultsGiveTheWidth) {
  cRegMap m;
  const std::string path = WriteTemp("quoted.txt", kHeader + "  \"Name, with comma\" , 00 , 0000 \r\n\"B\",01,a5\r\n");
  ASSERT_TRUE(m.OpenRegMapDefFile(path));
  std::string name, value;
  EXPECT_FALSE(m.GetRegName(0, name));
  EXPECT_EQ(name, "Name, with comma");
  int len = 0;
  EXPECT_TRUE(m.GetRegLength(0, len));
  EXPECT_EQ(len, 16);
  EXPECT_TRUE(m.GetRegValue(1, value));
  EXPECT_EQ(value, "10100101");
}

class RegMapOps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.AddReg(0, "0000", "R0"));
    ASSERT_TRUE(m.AddReg(1, "1000", "R1"));
    ASSERT_TRUE(m.AddReg(5, "00000000", "R5"));
  }
  cRegMap m;
};

TEST_F(RegMapOps, IndexAddressAndNameConventions) {
  EXPECT_FALSE(m.AddReg(1, "11", "again"));
  EXPECT_EQ(m.RegCount(), 2);  // highest index, not the count
  EXPECT_EQ(m.GetRegIdx(5), 2);
  EXPECT_EQ(m.GetRegIdx(2), -1);
  EXPECT_EQ(m.GetRegAddr(2), 5);
  EXPECT_EQ(m.GetRegAddr(3), -1);
  EXPECT_EQ(m.GetRegAddr(-1), -1);

  std::string name = "untouched";
  EXPECT_TRUE(m.GetRegName(3, name));  // out of range: true, nothing delivered
  EXPECT_EQ(name, "untouched");
  EXPECT_TRUE(m.GetRegName(-1, name));
  EXPECT_FALSE(m.GetRegName(1, name));
  EXPECT_EQ(name, "R1");

  cRegMap empty;
  EXPECT_EQ(empty.GetRegIdx(0), -1);
  EXPECT_EQ(empty.RegCount(), -1);

  m.SetRegCount(99);
  m.SetRegMapDefFileLoaded(true);
  EXPECT_EQ(m.RegCount(), 2);
  EXPECT_FALSE(m.RegMapDefFileLoaded());
}

TEST_F(RegMapOps, AbsentAddressChangesNothing) {
  std::string value = "untouched";
  int n = 77;
  EXPECT_FALSE(m.GetRegValue(9, value));
  EXPECT_FALSE(m.GetRegDefault(9, value));
  EXPECT_FALSE(m.GetRegLength(9, n));
  EXPECT_FALSE(m.GetRegBitValue(9, 0, n));
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(n, 77);
  EXPECT_FALSE(m.SetRegValue(9, "1"));
  EXPECT_FALSE(m.SetRegBitValue(9, 0, 1));
  EXPECT_EQ(m.RegCount(), 2);
}

TEST_F(RegMapOps, BitAccessCountsFromTheLastCharacter) {
  struct Get {
    int address, bit;
    bool ok;
    int value;
  } gets[] = {{1, 3, true, 1}, {1, 0, true, 0}, {1, 4, false, -1}, {1, -1, false, -1}, {0, 0, true, 0}};
  for (const auto& g : gets) {
    int v = -1;
    EXPECT_EQ(m.GetRegBitValue(g.address, g.bit, v), g.ok) << g.bit;
    EXPECT_EQ(v, g.value) << g.bit;
  }

  struct Set {
    int bit, value;
    bool ok;
    const char* after;
  } sets[] = {
      {0, 1, true, "0001"}, {3, 5, true, "1001"}, {0, 0, true, "1000"}, {4, 1, false, "1000"}, {-1, 1, false, "1000"}};
  std::string v;
  for (const auto& s : sets) {
    EXPECT_EQ(m.SetRegBitValue(0, s.bit, s.value), s.ok) << s.bit;
    m.GetRegValue(0, v);
    EXPECT_EQ(v, s.after) << s.bit;
  }

  // A character other than "0" reads as a set bit.
  ASSERT_TRUE(m.SetRegValue(5, "0000000x"));
  int bit = 0;
  EXPECT_TRUE(m.GetRegBitValue(5, 0, bit));
  EXPECT_EQ(bit, 1);
}

TEST_F(RegMapOps, ValuesAreStoredAsGivenAndResetRestoresDefaults) {
  ASSERT_TRUE(m.SetRegValue(0, "1111"));
  ASSERT_TRUE(m.SetRegValue(1, "10"));  // width is not checked
  std::string v;
  m.GetRegValue(1, v);
  EXPECT_EQ(v, "10");
  int len = 0;
  m.GetRegLength(1, len);
  EXPECT_EQ(len, 4);  // the width stays the default's
  // A short present value does not let bit access run outside it.
  int bit = -1;
  EXPECT_TRUE(m.GetRegBitValue(1, 3, bit));
  EXPECT_EQ(bit, 0);

  m.Reset();
  const char* defaults[] = {"0000", "1000", "00000000"};
  for (int i = 0; i <= m.RegCount(); ++i) {
    EXPECT_TRUE(m.GetRegValue(m.GetRegAddr(i), v));
    EXPECT_EQ(v, defaults[i]);
  }
}
