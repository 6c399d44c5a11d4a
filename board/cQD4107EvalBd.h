#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "regmap/Decimal.h"
#include "usb/FirmwareProtocol.h"

class clsEZUSB;
class cRegMap;

// One send of the board towards a connected chip, told to the send observer after it (cQD4107EvalBd::SetSendObserver):
// a register written, a pulse on a line, or a port written.
struct BoardSend {
  enum class Kind { Register, Pulse, Port };
  Kind kind = Kind::Register;
  int target = 0;                 // Register: the register's address; Pulse, Port: the port buffer index
  int bit = 0;                    // Pulse: the line's bit in that port
  std::string bits;               // Register: the data written
  std::optional<uint8_t> before;  // Port: the level the board had taken before (nothing when never seen)
  uint8_t value = 0;              // Port: the level sent
  bool ok = false;                // every transfer of it went out
};

// The program's model of the evaluation board: the microcontroller's port levels as six port buffers, the chip's
// control pins as bits of those buffers, the firmware command set, the serial and parallel register transfers, the
// clock and profile quantities, and the two register maps. Everything reaches the board through the USB access
// object's BulkXfer on its selected device; with no board every transfer simply fails and the maps stay usable.
//
// Port buffer indexes (ezIOPort / IOPort arguments):
//   0 port D (Ser_ParB bit 0, PwrDwnCtl bit 1)      3 port B (parallel data bus)
//   1 port A (CSB 1, Reset 2, IOUpdate 3, P0..P2 4..6, ReadWriteB 7)
//   2 control lines (SCLK bit 0)                     4 port C, 5 port E (no named signal)
//
// Register values are bit texts, most significant bit first. "Flag" results are true on success; callers may
// ignore them. Nothing here shows a message except a read whose data does not arrive ("Error Reading From Board"),
// a profile register read that leaves the chip on another profile, and a definition file that cannot be read at
// creation.
//
// With a board connected (Connected()), what the program believes about
// the chip follows only what the board really took: a transfer that fails changes neither the maps, nor the port
// buffers, nor the bit order or active profile the program assumes, and the operation says false. Offline the maps
// and buffers stand in for the chip: they take what the program wants.
class cQD4107EvalBd {
 public:
  // Pipes of the firmware protocol (usb/FirmwareProtocol.h).
  static constexpr int kPipeCommand = ::kPipeCommand;
  static constexpr int kPipeAnswer = ::kPipeAnswer;
  static constexpr int kPipeDataOut = ::kPipeDataOut;
  static constexpr int kPipeDataIn = ::kPipeDataIn;

  static constexpr int kPortBuffCount = 6;
  // Port buffers by index, and the port A lines (bit numbers) wired to the chip's reset and I/O update pins.
  static constexpr int kPortD = 0;
  static constexpr int kPortA = 1;
  static constexpr int kPortCtl = 2;
  static constexpr int kPortB = 3;
  static constexpr int kResetBit = 2;
  static constexpr int kIOUpdateBit = 3;

  // Creates both register maps and loads `defFilePath` (the definition file) into each; for each map that cannot
  // be loaded a message box "Error opening register map definition file." is shown. `usb` must outlive the board.
  cQD4107EvalBd(clsEZUSB& usb, const std::string& defFilePath);
  ~cQD4107EvalBd();
  cQD4107EvalBd(const cQD4107EvalBd&) = delete;
  cQD4107EvalBd& operator=(const cQD4107EvalBd&) = delete;

  // Values last written to or read from the chip / values edited in the windows.
  cRegMap& RegMapCur();
  cRegMap& RegMapNew();
  // The USB access object the board talks through.
  clsEZUSB& Usb() { return usb_; }
  // True when a board is connected: the USB object has selected a board and the program holds it as reachable
  // (the query installed with SetConnectedQuery; without one, selected is enough). Transfers can then reach a chip,
  // so what the program believes follows what it took.
  bool Connected() const;
  void SetConnectedQuery(std::function<bool()> query) { connectedQuery_ = std::move(query); }

  // ---- clock, PLL, profiles ----
  // Whether Load buttons follow a register load with an I/O update pulse. True at creation.
  bool AutoIOUpdate() const { return autoIOUpdate_; }
  void SetAutoIOUpdate(bool value) { autoIOUpdate_ = value; }
  // 1 when the chip reports its PLL locked (bit 0 of register 1 read from the chip, maps untouched), 0 when it is
  // not locked or the register cannot be read.
  int GetPLLLockStatus();
  // Modulus pair of the programmable-modulus mode (plain storage). N starts at 250, M at 1.
  const Decimal& N() const { return n_; }
  void SetN(const Decimal& value) { n_ = value; }
  const Decimal& M() const { return m_; }
  void SetM(const Decimal& value) { m_ = value; }
  // Selected profile 0..7. With a board: the profile the chip runs, that is bits 22..20 of register 0 as the chip
  // took it (last read, or written and then taken by an I/O update pulse) when its bit 27 (internal profile control)
  // is set, else the pins P2..P0 as the board took them. Offline: the same from RegMapNew and the pin buffer.
  // Setting it, when bit 27 of register 0 in RegMapNew is set, writes bits 22..20 there, loads register 0 and
  // pulses I/O update (no pulse when the load failed; the edit then stays pending in RegMapNew); otherwise it sets
  // the pins and sends port A. Only the low three bits of a set value count. True when the chip was switched.
  int ActiveProfile();
  bool SetActiveProfile(int value);
  // DAC current-setting resistor in ohms (plain storage, 4620 at creation).
  double DACRset() const { return dacRset_; }
  void SetDACRset(double value) { dacRset_ = value; }
  // External reference clock in MHz (plain storage, 250 at creation; no notification).
  double ExternalClkFreq() const { return extClk_; }
  void SetExternalClkFreq(double mhz) { extClk_ = mhz; }
  // System clock in MHz from register 1 of RegMapNew (edited, maybe not yet loaded) and the external clock.
  double SysClk();
  // Has no effect: the system clock follows from register 1 and the external clock.
  void SetSysClk(double) {}
  // System clock in MHz: dExtClk when iPLLPD is non-zero (PLL bypassed), else
  // dExtClk / (2 if iPLLInDiv = 1) * (32 if iNDiv = 0, else iNDiv) / (2 if iPllOutDiv = 1) * (2 if i2xMult = 1).
  static double CalcSysClk(double dExtClk, int iPLLPD, int iNDiv, int iPLLInDiv, int iPllOutDiv, int i2xMult);

  // ---- firmware commands (each true when its transfers succeeded) ----
  bool SetAutoCSBMaskVal(uint8_t value);  // true when the board answers non-zero
  bool SetAutoCSBMode(uint8_t value);     // 1 on, 0 off; true when the board answers non-zero
  bool SetLEDBlink(uint8_t& value);       // sends `value`; hands back the answer byte (0 if none arrived)
  // USB status LED blinking. Get asks the board (mode 2) and gives the command's result; false without a selected
  // device. Set sends mode 1/0 when a device is selected.
  bool FlashUSBStatus();
  void SetFlashUSBStatus(bool value);
  bool SetPortAValue(uint8_t value);
  bool GetPortAValue(uint8_t& bRetVal);  // out-argument untouched on failure (all Get...Value alike)
  bool SetPortBValue(uint8_t value);
  bool GetPortBValue(uint8_t& bRetVal);
  bool SetPortCValue(uint8_t value);
  bool GetPortCValue(uint8_t& bRetVal);
  bool SetPortDValue(uint8_t value);
  bool GetPortDValue(uint8_t& bRetVal);
  bool SetPortEValue(uint8_t value);
  bool GetPortEValue(uint8_t& bRetVal);
  bool SetCtlValues(uint8_t value);
  bool GetCtlValues(uint8_t& bRetVal);
  bool GetRDYValues(uint8_t& bRetVal);
  void ResetFirmware();
  // "major.minor", each in decimal.
  bool GetFirmWareVersion(std::string& sRetVal);
  // Number of bytes (0..65535) the next read-back delivers on pipe 5.
  bool SetRdBackByteCnt(int value);
  void SetRdBackMode(bool value);  // result ignored
  bool SetHostID(uint32_t lHostID);
  bool ConfigureIOPort(int iPort, uint8_t ConfigByte);

  // ---- port buffers and pins ----
  // Buffers hold what the program wants on the pins; only WritePortBuffVal / StrobeLine send them.
  int GetPortBuffVal(int IOPort) const;                    // 0 for an index outside 0..5
  void SetPortBuffVal(int IOPort, int BuffVal);            // stores only
  int GetPortBuffBitVal(int IOPort, int bit) const;        // 0/1
  void SetPortBuffBitVal(int IOPort, int bit, int value);  // any non-zero value sets
  // Stores `IOPortVal` first when given (as a 16-bit value), then sends the buffer's low byte with the port's set
  // command. With a board connected, a send that fails puts the buffer back to the value the board last took, so the
  // buffer always says what the board has. Port A carries the reset handling: raising the reset bit raises
  // BeforeReset and, once the board has taken it, resets both maps to their defaults except registers 6, 7 and 8;
  // clearing it raises AfterReset once the board has taken it (offline both happen as the buffer says). False for an
  // index outside 0..5 (nothing sent) or a failed send.
  bool WritePortBuffVal(int ezIOPort, std::optional<int> IOPortVal = std::nullopt);
  // Reads the port into its buffer; a failed read leaves the buffer as it was.
  void ReadPortBuffVal(int ezIOPort);
  // One pulse on a line: flips the bit and sends, then restores it and sends again. True when both sends went out.
  bool StrobeLine(int ezIOPort, int lBit);
  // One pulse on the chip's I/O update line (the chip takes what waits in its I/O buffer) / reset line (the chip
  // returns to its defaults). True when both sends went out.
  bool PulseIOUpdate() { return StrobeLine(kPortA, kIOUpdateBit); }
  bool PulseReset() { return StrobeLine(kPortA, kResetBit); }
  // Reads all six ports into the buffers, asks the LED state and takes the reset-in-progress flag from the pin.
  // True when every read and the LED question went through (a port that could not be read keeps its buffer).
  bool InitIOBuffs();

  // Pin properties: get = the buffer bit (0/1); set = change the buffer bit only (send it with WritePortBuffVal).
  int Ser_ParB() const { return GetPortBuffBitVal(0, 0); }
  void SetSer_ParB(int v) { SetPortBuffBitVal(0, 0, v); }
  int PwrDwnCtl() const { return GetPortBuffBitVal(0, 1); }
  void SetPwrDwnCtl(int v) { SetPortBuffBitVal(0, 1, v); }
  int CSB() const { return GetPortBuffBitVal(1, 1); }
  void SetCSB(int v) { SetPortBuffBitVal(1, 1, v); }
  int Reset() const { return GetPortBuffBitVal(1, 2); }
  void SetReset(int v) { SetPortBuffBitVal(1, 2, v); }
  int IOUpdate() const { return GetPortBuffBitVal(1, 3); }
  void SetIOUpdate(int v) { SetPortBuffBitVal(1, 3, v); }
  int P0() const { return GetPortBuffBitVal(1, 4); }
  void SetP0(int v) { SetPortBuffBitVal(1, 4, v); }
  int P1() const { return GetPortBuffBitVal(1, 5); }
  void SetP1(int v) { SetPortBuffBitVal(1, 5, v); }
  int P2() const { return GetPortBuffBitVal(1, 6); }
  void SetP2(int v) { SetPortBuffBitVal(1, 6, v); }
  int ReadWriteB() const { return GetPortBuffBitVal(1, 7); }
  void SetReadWriteB(int v) { SetPortBuffBitVal(1, 7, v); }
  int SCLK() const { return GetPortBuffBitVal(2, 0); }
  void SetSCLK(int v) { SetPortBuffBitVal(2, 0, v); }
  // The firmware drives the serial data line during transfers: setting does nothing, reading gives port D bit 0.
  int SDIO() const { return GetPortBuffBitVal(0, 0); }
  void SetSDIO(int) {}

  // Stored only.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }

  // ---- register transfers ----
  // Serial bit order: get = bit 23 of register 0 as the chip runs it: with a board, the value last read from the
  // chip or written to it and then taken by an I/O update pulse (a written value the chip has not taken yet does not
  // count, so transfers keep to the order the chip really uses); offline, bit 23 of register 0 in RegMapCur.
  // Set = that bit in RegMapNew only.
  bool SPI_LSB_First();
  void SetSPI_LSB_First(bool value);
  // The serial instruction byte as 8 bit characters: read bit ("1" when bWriteRead is non-zero), "00", the address
  // as 5 binary digits. NumBytes is not used.
  static std::string BuildInstruct(int bWriteRead, int iAddress, int NumBytes = 0);
  // Writes `Data` (a multiple of 8 bits) to the register over the serial port. Nothing is sent for an unknown
  // register or a length that is not a multiple of 8. When the data went out, both maps take `Data` unless
  // NoUpRegMap is true. True when every transfer went out (the serial clock line included); a failure before the
  // data leaves the chip and the maps as they were.
  bool SerialLoad(int RegAddress, const std::string& Data, bool NoUpRegMap = false);
  // Reads the register back over the serial port into `sRetVal` (and both maps unless NoUpRegMap is true) when its
  // data arrives. Profile registers 9..16 are read with that profile selected (not read at all when the chip could
  // not be switched to it), and the previous profile is selected again afterwards, also when the read failed; a chip
  // left on another profile is told in a message, and ActiveProfile then says which one it is on. Missing read-back
  // data shows "Error Reading From Board" and leaves `sRetVal` untouched. True when every transfer went out.
  bool SerialRead(int RegAddress, std::string& sRetVal, bool NoUpRegMap = false);
  // Writes the address byte and one byte per 8 data characters over the parallel bus (switching the bus to write
  // first, and back to read after). When the data went out both maps take `Data` unless NoUpRegMap is true.
  // True when every transfer went out.
  bool ParallelLoad(int RegAddress, const std::string& Data, bool NoUpRegMap = false);
  // Reads one byte over the parallel bus into `sRetVal` (8 characters). Unless NoUpRegMap is true, the byte is
  // stored at the address read when that register is 8 bits wide; wider registers are left alone. Nothing is read
  // when the bus could not be switched to read. A byte that does not arrive shows "Error Reading From Board" and
  // leaves `sRetVal` untouched. True when every transfer went out.
  bool ParallelRead(int RegAddress, std::string& sRetVal, bool NoUpRegMap = false);
  // The same read done pin by pin with the firmware's automatic chip select switched off. The byte counts only when
  // every step before it went out.
  bool ParallelRead1(int RegAddress, std::string& sRetVal, bool NoUpRegMap = false);

  // ---- notifications ----
  // Listeners run synchronously in the order they were added; BeforeReset / AfterReset run inside
  // WritePortBuffVal before it returns. SysClkChanged is never raised by the board itself. Each Add... returns an
  // id (> 0) for RemoveListener; removing an unknown id does nothing. A listener may add or remove listeners.
  int AddSysClkChangedListener(std::function<void()> listener);
  int AddBeforeResetListener(std::function<void()> listener);
  int AddAfterResetListener(std::function<void()> listener);
  void RemoveListener(int id);

  // What the board sends towards a connected chip, for a recorder of the user's operations (the windows install
  // one; no other front end does): one call after each register write (SerialLoad, ParallelLoad), each pulse
  // (StrobeLine) and each other port write (WritePortBuffVal), whether it went out or not. What a send does on the
  // way (the serial clock line a register write raises first, the two port writes of a pulse, the lines an
  // after-reset listener restores) belongs to it and is not told apart. Nothing is told while no board is connected.
  // An empty function removes the observer.
  void SetSendObserver(std::function<void(const BoardSend&)> observer) { sendObserver_ = std::move(observer); }

 private:
  enum class Event { SysClkChanged, BeforeReset, AfterReset };
  // Tells the send observer about one outermost send when it ends: sends made inside it are part of it.
  class SendReport {
   public:
    SendReport(cQD4107EvalBd& board, BoardSend::Kind kind, int target, int bit = 0, const std::string* bits = nullptr);
    ~SendReport();
    SendReport(const SendReport&) = delete;
    SendReport& operator=(const SendReport&) = delete;
    // Notes the send's result and returns it.
    bool Done(bool ok) { return ok_ = ok; }

   private:
    cQD4107EvalBd& board_;
    BoardSend::Kind kind_;
    int target_;
    int bit_;
    const std::string* bits_;
    std::optional<uint8_t> before_;
    uint8_t value_ = 0;
    bool ok_ = false;
  };

  struct Listener {
    int id;
    Event event;
    std::function<void()> fn;
  };

  int AddListener(Event event, std::function<void()> fn);
  void Raise(Event event);
  void ApplyReset();

  // Transfers on the selected device; true only when the whole length moved.
  bool Send(int pipe, std::vector<uint8_t> bytes);
  bool Receive(int pipe, uint8_t* data, int length);
  bool SendByte(int code, uint8_t value);
  bool AskByte(int code, uint8_t& bRetVal);
  bool SetWithAnswer(int code, uint8_t value, uint8_t& answer);
  bool ReadPort(int ezIOPort);
  // Raises the serial clock line when it is low; false when that send failed.
  bool RaiseSCLK();
  bool RegLength(int RegAddress, int& bits);
  void StoreInBoth(int RegAddress, const std::string& value);
  void StoreParallelByte(int RegAddress, const std::string& value);
  bool SerialReadSelected(int RegAddress, std::string& sRetVal, bool NoUpRegMap);
  bool SerialLoadOnce(int RegAddress, const std::string& Data, bool NoUpRegMap);
  bool ParallelLoadOnce(int RegAddress, const std::string& Data, bool NoUpRegMap);
  bool WritePortOnce(int ezIOPort);
  bool InternalProfileControl();
  // Sets the profile; true when everything needed to switch the chip went out.
  bool SelectProfile(int value);
  void ReportProfileLeftSwitched(int RegAddress, int wanted, int now);
  void ReportReadError();
  // Register 0 as the program believes the chip holds it. Sent port A values move the written value into the
  // running one on the rising edge of I/O update and to the default in reset.
  void ChipTookPortA(uint8_t portA);
  void ChipTookReg0Bits(const std::string& lowBits);
  void ChipReadReg0(const std::string& value);

  clsEZUSB& usb_;
  std::unique_ptr<cRegMap> regMapCur_;
  std::unique_ptr<cRegMap> regMapNew_;
  std::array<int16_t, kPortBuffCount> portBuff_{};
  // The value each port was last seen to take (a send that went out, or a read); nothing before the first.
  std::array<std::optional<uint8_t>, kPortBuffCount> boardPort_{};
  // Register 0 on the chip: the value it runs with and the one waiting in its I/O buffer.
  std::string chipReg0_;
  std::string chipReg0Written_;
  bool resetInProgress_ = false;
  bool autoIOUpdate_ = true;
  bool enabled_ = false;
  double extClk_ = 250.0;
  double dacRset_ = 4620.0;
  double sysClk_ = 0.0;
  int activeProfile_ = 0;
  Decimal n_{250};
  Decimal m_{1};
  std::vector<Listener> listeners_;
  std::function<bool()> connectedQuery_;
  std::function<void(const BoardSend&)> sendObserver_;
  int sendDepth_ = 0;  // sends running now, the outermost included
  int nextListenerId_ = 1;
};
