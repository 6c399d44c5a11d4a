#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the LXI identification document, the status page and the DNS-SD announcements say of the instrument, as
// text; no sockets here.
namespace scpi {

// The four fields of the *IDN? answer, as the identification document and the announcements repeat them.
struct LxiIdentity {
  std::string manufacturer;
  std::string model;
  std::string serialNumber;
  std::string firmwareRevision;
};

// Splits an *IDN? answer at its commas; missing fields stay empty.
LxiIdentity IdentityFromIdn(std::string_view idn);

// The network interface a client reached the server on, and the VISA resources it answers on there.
struct LxiInterface {
  std::string name;  // "eth0"; empty when unknown
  std::string hostname;
  std::string address;  // the address the client used, without brackets
  bool ipv6 = false;
  std::string subnetMask;
  std::string macAddress;  // "00-11-22-33-44-55"
  std::string gateway;
  std::vector<std::string> resources;  // "TCPIP::10.0.0.2::inst0::INSTR", ...
  std::string identificationUrl;
};

// Fills name, subnet mask, MAC address and gateway of the interface holding `address` from the system's view of
// its interfaces; what cannot be found stays as given.
void DescribeInterface(LxiInterface& interface);

// The address as a VISA resource and a URL take it: IPv6 in brackets.
std::string HostPart(const std::string& address);

// The LXI identification document (the LXI identification schema's namespace, its elements in its order).
std::string IdentificationXml(const LxiIdentity& id, const LxiInterface& interface);

// The read-only status page: identity, resources, then `rows` (label, value) as a table.
std::string StatusPage(const LxiIdentity& id, const LxiInterface& interface,
                       const std::vector<std::pair<std::string, std::string>>& rows);

// `text` with &, <, >, " and ' as entities, for XML and HTML alike.
std::string Escaped(std::string_view text);

}  // namespace scpi
