#include "sim/SimUsbBackend.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "sim/SimStateText.h"

namespace {

constexpr uint16_t kLanguageEnUs = 1033;
constexpr const char* kStateFormat = "qd4107-simboards";
constexpr int kStateVersion = 1;

std::vector<uint8_t> StringDescriptorOf(const std::string& text) {
  std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (const char c : text) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
  }
  return d;
}

}  // namespace

std::unique_ptr<SimUsbBackend> SimUsbBackend::WithBoards(int n, const std::string& defFilePath) {
  auto backend = std::make_unique<SimUsbBackend>();
  for (int slot = 0; slot < std::clamp(n, 0, kSlots); ++slot)
    backend->AddBoard(slot, std::make_unique<SimBoard>(BoardVendorID(), SimBoard::kDefaultProductId, defFilePath));
  return backend;
}

SimBoard& SimUsbBackend::AddBoard(int slot, std::unique_ptr<SimBoard> board) {
  slots_.at(slot) = Slot{std::move(board)};
  return *slots_[slot].board;
}

SimBoard& SimUsbBackend::AddBoard(int slot) { return AddBoard(slot, std::make_unique<SimBoard>()); }

void SimUsbBackend::RemoveBoard(int slot) { slots_.at(slot) = Slot{}; }

SimBoard* SimUsbBackend::Board(int slot) { return slot >= 0 && slot < kSlots ? slots_[slot].board.get() : nullptr; }

void SimUsbBackend::Unplug(int slot) {
  if (auto* b = Board(slot)) b->SetPlugged(false);
}

void SimUsbBackend::Replug(int slot) {
  if (auto* b = Board(slot)) b->SetPlugged(true);
}

void SimUsbBackend::SetFirmwareVersion(int slot, uint8_t major, uint8_t minor) {
  if (auto* b = Board(slot)) b->SetFirmwareVersion(major, minor);
}

void SimUsbBackend::SetHostID(int slot, uint32_t hostId) {
  if (auto* b = Board(slot)) b->SetHostID(hostId);
}

uint32_t SimUsbBackend::HostID(int slot) {
  const auto* b = Board(slot);
  return b ? b->HostID() : 0;
}

void SimUsbBackend::SetPipeCount(int slot, int count) {
  if (auto* b = Board(slot)) b->SetPipeCount(count);
}

void SimUsbBackend::SetDescriptorFails(int slot, bool fails) { slots_.at(slot).descriptorFails = fails; }

void SimUsbBackend::SetPipeTableFails(int slot, bool fails) { slots_.at(slot).pipeTableFails = fails; }

// --- UsbBackend ---

UsbHandle SimUsbBackend::Open(const std::string& deviceName) {
  const int slot = UsbSlotOfDeviceName(deviceName);
  const auto* b = Board(slot);
  if (!b || !b->Plugged()) return -1;
  const UsbHandle h = nextHandle_++;
  handles_[h] = slot;
  return h;
}

void SimUsbBackend::Close(UsbHandle handle) { handles_.erase(handle); }

SimUsbBackend::Slot* SimUsbBackend::SlotOf(UsbHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &slots_[it->second];
}

SimBoard* SimUsbBackend::PluggedBoard(UsbHandle handle) {
  Slot* s = SlotOf(handle);
  return s && s->board && s->board->Plugged() ? s->board.get() : nullptr;
}

bool SimUsbBackend::GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) {
  SimBoard* b = PluggedBoard(handle);
  if (!b || SlotOf(handle)->descriptorFails) return false;
  descriptor = b->DeviceDescriptor();
  return true;
}

bool SimUsbBackend::GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) {
  SimBoard* b = PluggedBoard(handle);
  if (!b || SlotOf(handle)->pipeTableFails) return false;
  endpointAddresses = b->PipeTable();
  return true;
}

bool SimUsbBackend::Transfer(UsbHandle handle, int pipe, bool in, uint8_t* buffer, uint32_t& length) {
  const auto it = handles_.find(handle);
  SimTransfer t{it == handles_.end() ? -1 : it->second, pipe, in, {}, false};
  if (!in) t.bytes.assign(buffer, buffer + length);
  const bool fail = faults_.TakeFailure(pipe);
  SimBoard* b = PluggedBoard(handle);
  if (!fail && b) {
    t.ok = in ? b->HostRead(pipe, buffer, length) : b->HostWrite(pipe, buffer, length);
    if (t.ok && in) t.bytes.assign(buffer, buffer + length);
  }
  if (!t.ok) length = 0;
  trace_.push_back(std::move(t));
  return trace_.back().ok;
}

bool SimUsbBackend::BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) {
  return Transfer(handle, pipe, true, buffer, length);
}

bool SimUsbBackend::BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) {
  // Transfer only reads an OUT buffer.
  return Transfer(handle, pipe, false, const_cast<uint8_t*>(buffer), length);
}

bool SimUsbBackend::GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t /*languageId*/,
                                        std::vector<uint8_t>& descriptor) {
  if (!PluggedBoard(handle)) return false;
  switch (index) {
    case 0:
      descriptor = {4, 3, kLanguageEnUs & 0xFF, kLanguageEnUs >> 8};
      return true;
    case 1:
      descriptor = StringDescriptorOf("Veltrane");
      return true;
    case 2:
      descriptor = StringDescriptorOf("QD4107 Evaluation Board");
      return true;
    default:
      return false;
  }
}

bool SimUsbBackend::VendorRequest(UsbHandle, const UsbVendorRequest&, uint8_t*, uint32_t& length) {
  length = 0;
  return false;
}

std::vector<std::vector<uint8_t>> SimUsbBackend::Writes(int pipe) const {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& t : trace_)
    if (!t.in && t.ok && t.pipe == pipe) out.push_back(t.bytes);
  return out;
}

void SimUsbBackend::SaveBoards(std::ostream& out) const {
  SimStateWriter w(out);
  out << kStateFormat;
  w.Int(kStateVersion);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!slots_[slot].board) continue;
    w.Key("slot");
    w.Int(slot);
    slots_[slot].board->SaveState(w);
  }
  w.Key("end");
  out << '\n';
}

bool SimUsbBackend::LoadBoards(std::istream& in) {
  SimStateReader r(in);
  r.Key(kStateFormat);
  r.Int(kStateVersion, kStateVersion);
  std::array<std::unique_ptr<SimBoard>, kSlots> loaded;
  for (int last = -1; r.Ok();) {
    const std::string key = r.Text();
    if (key == "end") break;
    if (key != "slot") return false;
    const int slot = static_cast<int>(r.Int(last + 1, kSlots - 1));
    if (!r.Ok()) return false;
    loaded[slot] = std::make_unique<SimBoard>(SimChip({}), 0, 0);
    if (!loaded[slot]->LoadState(r)) return false;
    last = slot;
  }
  if (!r.Ok()) return false;
  for (int slot = 0; slot < kSlots; ++slot) {
    Slot& s = slots_[slot];
    if (!loaded[slot]) {
      s = Slot{};
      continue;
    }
    // A board this process already knows keeps its trace and fault plan: only the state comes from the text.
    if (s.board) {
      s.board->AdoptState(std::move(*loaded[slot]));
    } else {
      s.board = std::move(loaded[slot]);
    }
  }
  return true;
}
