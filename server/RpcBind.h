#pragma once

#include <cstdint>
#include <string>

// The VXI-11 core channel's registration with the system's rpcbind (the portmapper on port 111), through the RPC
// library: VISA tools ask rpcbind for the core channel's port before they connect, and a VXI-11 broadcast asks
// every rpcbind of a network for it.
namespace scpi {

struct RpcBindResult {
  bool registered = false;
  std::string note;  // why not, in a few words, when not registered
};

// Registers the core channel listening at `address` (an IP address; 0.0.0.0 or :: for any) and `port`. A
// registration that a server which is gone left behind is replaced; one of a server still answering is left alone.
// Never throws. Takes at most a few seconds when rpcbind does not answer.
RpcBindResult RegisterVxi11Core(const std::string& address, uint16_t port);
// Takes back what RegisterVxi11Core registered for `address`.
void UnregisterVxi11Core(const std::string& address);

}  // namespace scpi
