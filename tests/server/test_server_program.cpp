// The server against the program, over a real socket: a command sends exactly what the program's window sends for
// the same change, and what the server sets up the program's windows read back.
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <sstream>

#include "board/BoardStartup.h"
#include "chip/NumberText.h"
#include "chip/WordRules.h"
#include "chip/modEditOutFreq.h"
#include "chip/modRampParams.h"
#include "drg/frmDRG.h"
#include "drg/frmRampPreview.h"
#include "panels/frmSTControl.h"
#include "server/ScpiValues.h"
#include "tests/common/ScpiServerRig.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/EntryField.h"

namespace {

std::vector<std::string> TraceOf(SimBoard& board) {
  std::vector<std::string> out;
  for (const SimTransfer& t : board.Trace())
    out.push_back(t.in ? WireIn(t.pipe, t.ok ? t.bytes.size() : 0) : Wire(t.pipe, t.bytes));
  return out;
}

void Commit(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

class ServerProgram : public SimRigTest {};

TEST_F(ServerProgram, FrequencySendsWhatTheSingleToneWindowsLoadSends) {
  frmSTControl win;
  win.show();
  Commit(win.txtOutFreqST, "100");
  QTest::mouseClick(win.cmdLoad, Qt::LeftButton);
  const std::vector<std::string> program = Trace();
  ASSERT_FALSE(program.empty());

  ScpiServerRig server;
  server.Sim().ClearTrace();
  ScpiClient client(server.port);
  EXPECT_EQ(client.Ask("FREQ 100MHZ;*OPC?"), "1");
  // The window's first transfer raises the serial clock line, which the server's board raised when it read the chip.
  const std::vector<std::string> sent = TraceOf(server.Sim());
  ASSERT_GE(sent.size() + 1, program.size());
  EXPECT_EQ(sent, std::vector<std::string>(program.end() - static_cast<std::ptrdiff_t>(sent.size()), program.end()));
  EXPECT_EQ(server.Sim().Chip().ActiveValue(3), Chip().ActiveValue(3));
  EXPECT_EQ(client.Ask("FREQ?;SYST:ERR?"), "99999999.976716935634613037109375;0,\"No error\"");
}

// The program's board stack taking over a board the server has let go: claimed, its registers read, published.
struct ProgramOn {
  explicit ProgramOn(UsbBackend& backend) : usb(backend), board(usb, DefFilePath()) {
    usb.SetProductID(SimBoard::kDefaultProductId);
    G().gEZUSB = &usb;
    G().gEvalBd = &board;
    if (ClaimFirstFreeBoard(usb, SimRig::kIdentity) == ClaimOutcome::Claimed) AdoptSelectedBoard(board);
  }
  ~ProgramOn() { ResetGlobals(); }
  clsEZUSB usb;
  cQD4107EvalBd board;
};

TEST_F(ServerProgram, ASweepSetUpBySCPIReadsBackInTheDRGWindow) {
  ScpiServerRig server;
  // (The direction is left out: a program that takes a board over brings its profile pins down.)
  {
    ScpiClient client(server.port);
    EXPECT_EQ(client.Ask("FREQ:STAR 10 MHZ;STOP 20 MHZ;STEP 1 KHZ;:SWE:DWEL 4 US;:FREQ:MODE SWE;:SWE:DIR BID;"
                         ":SYST:ERR?"),
              "0,\"No error\"");
  }
  server.Stop();

  ProgramOn program(*server.backend);
  ASSERT_TRUE(G().gUSBConnected);
  frmDRG win;
  win.show();
  const double clk = 250;
  const auto text = [&](RampField f, long long word) {
    return QString::fromStdString(FieldText(FieldInfo(f), word, clk));
  };
  EXPECT_EQ(win.txtLSSweepFreq0->text(), text(RampField::Freq0, NearestFTW(10, clk, 32)));
  EXPECT_EQ(win.txtLSSweepFreq1->text(), text(RampField::Freq1, NearestFTW(20, clk, 32)));
  EXPECT_EQ(win.txtLSRisingDFW0->text(), text(RampField::RisingDFW, NearestFTW(0.001, clk, 32)));
  EXPECT_EQ(win.txtLSFallingDFW1->text(), text(RampField::FallingDFW, NearestFTW(0.001, clk, 32)));
  EXPECT_EQ(win.txtLSRisingRR->text(), text(RampField::RisingRR, 1000));
  EXPECT_EQ(win.txtLSFallingRR->text(), text(RampField::FallingRR, 1000));
  EXPECT_EQ(win.lstLSDest->currentRow(), 0);
}

// A sweep set the way bench scripts set it (centre, span, points, time): the DRG window shows the words of the values
// the server answers, and the ramp preview counts the steps and the sweep time the server answers.
TEST_F(ServerProgram, ASweepByCentreSpanPointsAndTimeReadsTheSameInTheDRGWindowAndThePreview) {
  ScpiServerRig server;
  std::vector<std::string> answers;
  {
    ScpiClient client(server.port);
    EXPECT_EQ(client.Ask("FREQ:CENT 50 MHZ;SPAN 20 MHZ;:SWE:POIN 1001;TIME 10 MS;:FREQ:MODE SWE;:SYST:ERR?"),
              "0,\"No error\"");
    std::stringstream all(client.Ask("FREQ:STAR?;STOP?;STEP?;:SWE:POIN?;TIME?;DWEL?"));
    for (std::string a; std::getline(all, a, ';');) answers.push_back(a);
  }
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[3], "1001");
  server.Stop();

  ProgramOn program(*server.backend);
  ASSERT_TRUE(G().gUSBConnected);
  frmDRG win;
  win.show();
  const double clk = 250;
  // The word an exact frequency answer (Hz) names.
  const auto word = [&](const std::string& hz) { return FrequencyWordOf(ParseExact(hz)->Shifted(-6), clk, hz); };
  const auto text = [&](RampField f, long long w) { return QString::fromStdString(FieldText(FieldInfo(f), w, clk)); };
  EXPECT_EQ(win.txtLSSweepFreq0->text(), text(RampField::Freq0, word(answers[0])));
  EXPECT_EQ(win.txtLSSweepFreq1->text(), text(RampField::Freq1, word(answers[1])));
  EXPECT_EQ(win.txtLSRisingDFW0->text(), text(RampField::RisingDFW, word(answers[2])));
  EXPECT_EQ(win.txtLSFallingDFW1->text(), text(RampField::FallingDFW, word(answers[2])));
  const long long interval = std::llround(std::stod(answers[5]) * clk * 1e6);
  EXPECT_EQ(win.txtLSRisingRR->text(), text(RampField::RisingRR, interval));

  QTest::mouseClick(win.cmdRampPreview, Qt::LeftButton);
  frmRampPreview* preview = win.RampPreviewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->tblFigures->item(0, 1)->text().toStdString(), std::to_string(std::stoll(answers[3]) - 1));
  const double us = std::stod(scpi::ShiftPoint(answers[4], 6));
  EXPECT_EQ(preview->tblFigures->item(1, 1)->text().toStdString(), FormatFixed(us, 4) + " µs");
}

}  // namespace
