#pragma once
// A simulated board as a fake USB device: its descriptor and pipes, and its firmware answering the bulk transfers.

#include "sim/SimBoard.h"
#include "tests/usb/UmockdevUsbBus.h"

inline EmulatedUsbDevice SimBoardDevice(SimBoard& board) {
  EmulatedUsbDevice d;
  d.descriptor = board.DeviceDescriptor();
  d.endpoints = board.PipeTable();
  d.write = [&board](int pipe, const uint8_t* data, uint32_t length) { return board.HostWrite(pipe, data, length); };
  d.read = [&board](int pipe, uint8_t* data, uint32_t& length) { return board.HostRead(pipe, data, length); };
  return d;
}
