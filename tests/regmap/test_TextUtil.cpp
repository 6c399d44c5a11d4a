#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "regmap/TextUtil.h"
#include "regmap/Utility.h"

TEST(KeyFilters, WhatEachFilterPassesChangesAndDrops) {
  constexpr int kBackspace = 8, kEnter = 13, kEscape = 27, kSpace = 32;
  struct Case {
    int key;
    int real, realComma, decWord, sign, noSign, noSpace, hex, bin;
  } cases[] = {
      // key         Real  Real(,) DecWord Signed NoSign NoSpace Hex  Bin
      {kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace},
      {kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter},
      {kEscape, kEscape, kEscape, kEscape, kEscape, kEscape, kEscape, kEscape, kEscape},
      {kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, 0, kSpace, kSpace},
      {'0', '0', '0', '0', '0', '0', '0', '0', '0'},
      {'1', '1', '1', '1', '1', '1', '1', '1', '1'},
      {'7', '7', '7', '7', '7', '7', '7', '7', 0},
      {'+', '+', '+', '+', '+', 0, '+', 0, 0},
      {'-', '-', '-', '-', '-', 0, '-', 0, 0},
      {'.', '.', 0, '.', 0, '.', '.', 0, 0},
      {',', 0, ',', 0, 0, ',', ',', 0, 0},
      {'e', 'E', 'E', 'E', 0, 'e', 'e', 'E', 0},
      {'E', 'E', 'E', 'E', 0, 'E', 'E', 'E', 0},
      {'c', 0, 0, 0, 0, 'c', 'c', 'C', 0},
      {'F', 0, 0, 0, 0, 'F', 'F', 'F', 0},
      {'g', 0, 0, 0, 0, 'g', 'g', 0, 0},
      {'x', 0, 0, 0, 0, 'x', 'x', 0, 0},
      {200, 0, 0, 0, 0, 200, 200, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFilterReal(c.key, '.'), c.real) << c.key;
    EXPECT_EQ(KeyFilterReal(c.key, ','), c.realComma) << c.key;
    EXPECT_EQ(KeyFilterDecWord(c.key, '.'), c.decWord) << c.key;
    EXPECT_EQ(KeyFilterSigned(c.key), c.sign) << c.key;
    EXPECT_EQ(KeyFilterNoSign(c.key), c.noSign) << c.key;
    EXPECT_EQ(KeyFilterNoSpace(c.key), c.noSpace) << c.key;
    EXPECT_EQ(KeyFilterHex(c.key), c.hex) << c.key;
    EXPECT_EQ(KeyFilterBin(c.key), c.bin) << c.key;
    EXPECT_TRUE(KeyIsValid(c.key));
  }
}

TEST(KeyFilters, SignedNoSignNoSpaceChainAcceptsOnlyDigitsAndControlKeys) {
  for (int key = 0; key <= 255; ++key) {
    const int out = KeyFilterNoSpace(KeyFilterNoSign(KeyFilterSigned(key)));
    const bool expected = (key >= '0' && key <= '9') || (key >= 0 && key < 32);
    EXPECT_EQ(out != 0 || key == 0, expected) << key;
    if (expected) {
      EXPECT_EQ(out, key);
    }
  }
}

TEST(Utility, PathOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\data\\a.stp", "C:\\data\\"},
               {"C:a.stp", "C:"},
               {"a.stp", ""},
               {"/home/u/setups/a.stp", "/home/u/setups/"},
               {"/a.stp", "/"},
               {"dir/sub\\a.stp", "dir/sub\\"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(PathOnly(c.in), c.out) << c.in;
}

TEST(Utility, FileAndFolderExist) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "utility-exists";
  std::filesystem::create_directories(dir);
  const auto file = dir / "f.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file.string()));
  EXPECT_FALSE(FileExists(dir.string()));
  EXPECT_FALSE(FileExists((dir / "missing.txt").string()));
  EXPECT_TRUE(FolderExists(dir.string()));
  EXPECT_FALSE(FolderExists(file.string()));
  EXPECT_FALSE(FolderExists((dir / "missing").string()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FolderExists(""));
}

TEST(Utility, DoEventsLoopRunsTheInstalledPumpNTimes) {
  int runs = 0;
  auto previous = SetDoEventsHandler([&] { ++runs; });
  DoEventsLoop(10);
  DoEventsLoop(0);
  DoEventsLoop(-3);
  EXPECT_EQ(runs, 10);
  SetDoEventsHandler(previous);
  DoEventsLoop(5);
  EXPECT_EQ(runs, 10);
}
