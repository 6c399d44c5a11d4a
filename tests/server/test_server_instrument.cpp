// The instrument over the socket, against the simulated chip: each *TRG selects the next point's profile, whose
// tuning word the chip then holds; the same triggers start and stop a ramp; a list the server steps itself ends on its
// last point; a held shared board is stored once per command. And every header of the command table is in the SCPI
// fuzz harness's dictionary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "chip/WordRules.h"
#include "regmap/ChipRegs.h"
#include "tests/common/ScpiServerRig.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

constexpr const char* kNoError = "0,\"No error\"";
const char* const kPoints[] = {"1", "2.5", "10", "33.3", "50", "99.99", "125", "200"};  // MHz

uint32_t WordOf(const std::string& mhz) { return FrequencyWordOf(*ParseExact(mhz), 250, mhz + " MHz"); }

std::string ListCommand() {
  std::string line = "LIST:FREQ ";
  for (const char* p : kPoints) line += std::string(p) + " MHZ,";
  line.pop_back();
  return line;
}

// The profile the chip plays and that profile's tuning word, as the chip holds them.
struct Played {
  int profile;
  uint32_t ftw;
};
Played PlayedBy(SimBoard& board) {
  const int k = board.Chip().ActiveProfile();
  return {k, static_cast<uint32_t>(FieldOf(board.Chip().ActiveValue(ProfileReg(k)), InProfile(kFieldProfileFTW, k)))};
}

TEST(ServerInstrument, EachBusTriggerSelectsTheNextPoint) {
  ScpiServerRig server;
  ScpiClient client(server.port);
  EXPECT_EQ(client.Ask(ListCommand() + ";:FREQ:MODE LIST;:TRIG:SOUR BUS;:INIT;:SYST:ERR?"), kNoError);
  EXPECT_EQ(client.Ask("FREQ:MODE?;:LIST:FREQ:POIN?"), "LIST;8");
  EXPECT_EQ(FieldOf(server.Sim().Chip().ActiveValue(kRegCFR1), kFieldDirectSwitch), 1u);
  for (int k = 0; k < 8; ++k) {
    if (k > 0) EXPECT_EQ(client.Ask("*TRG;*OPC?"), "1");
    const std::string at = std::to_string(k);
    EXPECT_EQ(client.Ask("LIST:SEL?;:PROF:SEL?;:STAT:OPER:COND?"), at + ";" + at + ";40") << "sweeping, waiting";
    const Played played = PlayedBy(server.Sim());
    EXPECT_EQ(played.profile, k);
    EXPECT_EQ(played.ftw, WordOf(kPoints[k])) << kPoints[k];
  }
  // A trigger on the last point ends the list there; the next one finds nothing waiting for it.
  EXPECT_EQ(client.Ask("*TRG;:STAT:OPER:COND?;:LIST:SEL?;:SYST:ERR?"), std::string("0;7;") + kNoError);
  EXPECT_EQ(client.Ask("*TRG;:SYST:ERR?").substr(0, 5), "-211,");
  // Continuous: initiated at once, and the trigger after the last point goes back to the first.
  client.Send("INIT:CONT ON");
  for (int k = 1; k < 8; ++k) client.Send("*TRG");
  EXPECT_EQ(client.Ask("LIST:SEL?;*TRG;:LIST:SEL?;:INIT;:SYST:ERR?").substr(0, 9), "7;0;-213,");
  EXPECT_EQ(PlayedBy(server.Sim()).profile, 0);
  EXPECT_EQ(client.Ask("LIST:FREQ 1,2,3,4,5,6,7,8,9;:SYST:ERR?").substr(0, 5), "-223,");
}

TEST(ServerInstrument, TriggersStartAndStopARamp) {
  ScpiServerRig server;
  ScpiClient client(server.port);
  EXPECT_EQ(client.Ask("FREQ:STAR 10 MHZ;STOP 20 MHZ;STEP 1 KHZ;:SWE:DWEL 4 US;:FREQ:MODE SWE;:TRIG:SOUR BUS;"
                       ":INIT:CONT ON;:SYST:ERR?"),
            kNoError);
  EXPECT_EQ(server.Sim().Chip().ActiveProfile(), 0) << "waiting for the trigger";
  EXPECT_EQ(client.Ask("*TRG;:SWE:DIR?;:STAT:OPER:COND?"), "UP;40");
  EXPECT_EQ(server.Sim().Chip().ActiveProfile(), 1);
  EXPECT_EQ(client.Ask("ABOR;:INIT:CONT OFF;:ABOR;:SWE:DIR?;:STAT:OPER:COND?"), "STOP;0");
  // A sweep that cannot run is not started, and a message that leaves it so in sweep mode is told.
  client.Send("FREQ:STEP 0");
  EXPECT_EQ(client.Ask("SYST:ERR?").substr(0, 5), "-221,");
  EXPECT_EQ(client.Ask("INIT;:SYST:ERR?").substr(0, 5), "-221,");
  EXPECT_EQ(client.Ask("FREQ:MODE CW;:INIT;:SYST:ERR?").substr(0, 5), "-221,");
}

TEST(ServerInstrument, AListTheServerStepsEndsOnItsLastPoint) {
  ScpiServerRig server;
  ScpiClient client(server.port);
  EXPECT_EQ(client.Ask(ListCommand() + ";:LIST:DWEL 0.001;:FREQ:MODE LIST;:INIT;:SYST:ERR?"), kNoError);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (client.Ask("STAT:OPER:COND?") != "0" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(client.Ask("STAT:OPER:COND?;:LIST:SEL?;:LIST:DWEL?"), "0;7;0.001");
  const Played played = PlayedBy(server.Sim());
  EXPECT_EQ(played.profile, 7);
  EXPECT_EQ(played.ftw, WordOf(kPoints[7]));
}

// The board held in the shared state file: a command writes the file once, and another front end sees the change.
TEST(ServerInstrument, AHeldSharedBoardIsStoredOncePerCommand) {
  TempRuntimeDir run;
  ScpiServerRig server(run.StatePath());
  ScpiClient client(server.port);
  const int before = server.shared->WriteCount();
  EXPECT_EQ(client.Ask("FREQ 10 MHZ;*OPC?"), "1");
  EXPECT_EQ(server.shared->WriteCount(), before + 1);
  EXPECT_EQ(client.Ask("LIST:FREQ 1 MHZ,2 MHZ;*OPC?;*IDN?").substr(0, 11), "1;Veltrane,");
  EXPECT_EQ(server.shared->WriteCount(), before + 2);

  std::string error;
  const auto other = SharedSimUsbBackend::Attach({}, DefFilePath(), run.StatePath(), error);
  ASSERT_TRUE(other) << error;
  const SimChip& chip = other->Local().Board(0)->Chip();
  EXPECT_EQ(FieldOf(chip.ActiveValue(kRegFTW), {kRegFTW, 0, 32}), WordOf("10"));
  EXPECT_EQ(FieldOf(chip.ActiveValue(ProfileReg(1)), InProfile(kFieldProfileFTW, 1)), WordOf("2"));
}

// The fuzzer reaches every command only when it knows its words: each node of each header, in its short and long form.
TEST(ServerInstrument, EveryHeaderOfTheTableIsInTheFuzzDictionary) {
  const char* root = std::getenv("QD_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::ifstream file(std::string(root) + "/tests/fuzz/scpi.dict");
  std::set<std::string> words;
  for (std::string line; std::getline(file, line);)
    if (line.size() > 2 && line.front() == '"') words.insert(line.substr(1, line.size() - 2));
  ASSERT_FALSE(words.empty());
  ScpiServerRig server;
  const std::regex node(R"(\*?[A-Z][A-Za-z]*)");  // a node begins with its short form
  for (const scpi::CommandEntry& e : server.instrument->Commands()) {
    const std::string text = e.pattern.Text();
    for (std::sregex_iterator m(text.begin(), text.end(), node), end; m != end; ++m) {
      const std::string written = m->str();
      std::string shortForm, longForm;
      for (const char c : written) {
        if (std::isupper(static_cast<unsigned char>(c)) || c == '*') shortForm += c;
        longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      EXPECT_TRUE(words.contains(shortForm)) << shortForm << " of " << text;
      EXPECT_TRUE(words.contains(longForm)) << longForm << " of " << text;
    }
  }
}

}  // namespace
