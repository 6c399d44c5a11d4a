#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "regmap/DefFileLocation.h"

namespace fs = std::filesystem;

// A program unpacked under any prefix finds the definition file of its own installation; one beside the program
// wins; with none the path beside the program is named.
TEST(DefFileLocation, BesideTheProgramThenItsInstallationsDataFolder) {
  const fs::path prefix = fs::temp_directory_path() / ("qd_prefix_" + std::to_string(getpid()));
  fs::remove_all(prefix);
  const fs::path bin = prefix / "bin";
  const fs::path data = prefix / "share" / "qd4107";
  fs::create_directories(bin);
  fs::create_directories(data);
  const auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };

  EXPECT_EQ(LocateDefFile(bin.string()), (bin / "RMDefFile.txt").string());
  touch(data / "RMDefFile.txt");
  EXPECT_EQ(LocateDefFile(bin.string()), (data / "RMDefFile.txt").string());
  touch(bin / "RMDefFile.txt");
  EXPECT_EQ(LocateDefFile(bin.string()), (bin / "RMDefFile.txt").string());
  fs::remove_all(prefix);
}

TEST(DefFileLocation, ExecutableFolderIsThisTestsFolder) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(fs::path(folder) / "test_regmap"));
}
