#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The "Debug" window: raw access to the chip and the board. Any register of the map is written or read by name and
// shown byte by byte in binary and hexadecimal; I/O update pulses are sent by hand; the port pins the board drives
// (PA, PD, CTL) are shown and set one by one, and port PB is read.
//
// Byte boxes: txtByte[i] holds byte i of the register in binary (byte 0 = bits 7..0, shown rightmost), with
// txtHexDataByte[i] the same byte in hexadecimal below it. Each byte box keeps as its tag the text last loaded into
// it; a text that differs from the tag is drawn in lNewDataColor (blue, edited), values just read from the chip in
// lReadDataColor (green), written values in lNormDataColor. HexEditing says which box of a pair the user edits, so
// that the two follow each other in one direction only.
//
// Pins: the window keeps its own copies of the PA, PD and CTL bytes. A pin check box changes its bit of the copy and,
// with the port's "Auto Apply" checked, writes the port at once; otherwise "Apply" writes it. Writing PA with the
// "Reset" bit raised and then cleared resets the chip and both register maps through the board.
class frmDebug : public QWidget {
  Q_OBJECT
 public:
  explicit frmDebug(QWidget* parent = nullptr);
  ~frmDebug() override;

  // Fills cmbRegAddr with one entry per register ("CFR1 - 00H"), keeping the selected position when it still exists
  // (else the first entry), and shows the selected register.
  void PopulateRegList();
  // Reads the ports into the board's buffers and the window's copies, sets the pin check boxes, "Flash" and the
  // bit-order LED. The byte boxes follow the selected register of RegMapCur (FollowMap).
  void RefreshFormVals();
  // Shows the board's serial bit order (SPI_LSB_First) on the LED.
  void RefreshSPIStatus();
  // Refreshes the open Profile, DRG, Single Tone and Control windows, in that order.
  void UpdateOtherForms();

  // Buttons and check boxes (what a click runs).
  void cmdLoadReg_Click();
  void cmdReadReg_Click();
  void cmdSendUpdate_Click();
  void cmdApplyPA_Click();
  void cmdApplyPD_Click();
  void cmdApplyCTL_Click();
  void cmdReadPB_Click();
  void chkFlashUSBStatus_Click();

  // The register address of the selected entry (-1 when the list is empty).
  int SelectedAddress() const;
  // The window's copies of the port bytes.
  int PAByte() const { return pa_; }
  int PDByte() const { return pd_; }
  int CTLByte() const { return ctl_; }

  bool Refreshing = false;
  bool HexEditing = false;
  QColor lReadDataColor{0x00, 0x80, 0x00};  // green: values just read from the chip
  QColor lNewDataColor{0x00, 0x00, 0xC0};   // blue: edited, not yet written
  QColor lNormDataColor;                    // the window text colour: values written

  QComboBox* cmbRegAddr = nullptr;
  QPushButton* cmdLoadReg = nullptr;
  QPushButton* cmdReadReg = nullptr;
  QCheckBox* chkAutoUpdate = nullptr;
  QPushButton* cmdSendUpdate = nullptr;
  std::array<QLineEdit*, 8> txtByte{};
  std::array<QLabel*, 8> lblBitRange{};
  std::array<QLineEdit*, 8> txtHexDataByte{};
  std::array<QLabel*, 8> lblHex{};
  QLabel* imgLSBFirst = nullptr;
  std::array<QCheckBox*, 8> chkPAIO{};
  QCheckBox* chkFlashUSBStatus = nullptr;
  QCheckBox* chkPAAutoApply = nullptr;
  QPushButton* cmdApplyPA = nullptr;
  std::array<QCheckBox*, 2> chkPDIO{};  // 0 "Par/Ser" (never shown), 1 "Power Down"
  QRadioButton* optSerial = nullptr;    // never shown: mirror "Par/Ser"
  QRadioButton* optParallel = nullptr;
  QCheckBox* chkPDAutoApply = nullptr;
  QPushButton* cmdApplyPD = nullptr;
  std::array<QCheckBox*, 1> chkCTLIO{};
  QCheckBox* chkCTLAutoApply = nullptr;
  QPushButton* cmdApplyCTL = nullptr;
  std::array<QCheckBox*, 8> chkPBIO{};  // 0 "SDIO_AD0"; 1..7 "AD1".."AD7" never shown
  QPushButton* cmdReadPB = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // How the present bytes of a shown value are coloured.
  enum class Shown { Map, Read };

  void BuildRegisterGroup(class QVBoxLayout* outer);
  QGroupBox* BuildPAGroup();
  QGroupBox* BuildPDGroup();
  QGroupBox* BuildCTLGroup();
  QGroupBox* BuildPBGroup();
  QGroupBox* BuildSerialStatusGroup();
  void ConnectControls();

  // Shows `value` in the byte boxes (register selection and Read Reg).
  void ShowValue(const std::string& value, Shown how);
  void cmbRegAddr_Click();
  void txtByte_Change(int i);
  void txtHexDataByte_Change(int i);
  void txtByte_LostFocus(int i);
  void txtHexDataByte_LostFocus(int i);
  void SetPairColour(int i, const QColor& colour);
  // Boxes in the normal colour claim to show the register as written: after a reset or a load elsewhere they take
  // the selected register's new value from RegMapCur. Edited boxes keep their text (now compared with the new value)
  // and a value just read stays until the user loads, reads or picks a register.
  void FollowMap();
  // The present bytes joined, most significant first, each left-padded to 8 characters, cut to `bits`.
  std::string JoinedBytes(int bits) const;
  void PinClicked(QCheckBox* box, int& portByte, int bit, QCheckBox* autoApply, void (frmDebug::*apply)());
  // Writes `value` into buffer `port` and sends it.
  void WritePort(int port, int value);
  void SetPBBoxes(int pb);
  void ShowFlashState(bool flashing);

  int pa_ = 0;
  int pd_ = 0;
  int ctl_ = 0;
  int presentBytes_ = 0;    // bytes of the shown register (0..8)
  bool readShown_ = false;  // the boxes show a value read from the chip, not the map
};
