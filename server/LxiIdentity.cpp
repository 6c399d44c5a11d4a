#include "server/LxiIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace scpi {

namespace {

constexpr const char* kNamespace = "http://www.lxistandard.org/InstrumentIdentification/1.0";
constexpr const char* kDescription = "QD4107 direct digital synthesizer evaluation board";
constexpr const char* kHomepage = "https://www.veltrane.com/qd4107";
// The LXI version whose identification document this is; the board is no certified LXI device.
constexpr const char* kLxiVersion = "1.5";

std::string AddressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
  return text;
}

std::string MacText(const sockaddr_ll* ll) {
  std::string out;
  for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
    char part[4];
    std::snprintf(part, sizeof part, "%s%02X", i ? "-" : "", ll->sll_addr[i]);
    out += part;
  }
  return out;
}

// The IPv4 default route's gateway through interface `name` (the kernel's routing table), when there is one.
std::string Gateway(const std::string& name) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream row(line);
    std::string iface, destination, gateway;
    row >> iface >> destination >> gateway;
    if (iface != name || destination != "00000000") continue;
    in_addr a{};
    a.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
  }
  return {};
}

void Field(std::ostringstream& out, const char* name, const std::string& value, const char* indent = "  ") {
  out << indent << '<' << name << '>' << Escaped(value) << "</" << name << ">\n";
}

}  // namespace

LxiIdentity IdentityFromIdn(std::string_view idn) {
  std::vector<std::string> fields(4);
  size_t n = 0;
  for (const char c : idn) {
    if (c == ',' && n < 3)
      ++n;
    else
      fields[n] += c;
  }
  return {fields[0], fields[1], fields[2], fields[3]};
}

std::string HostPart(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

void DescribeInterface(LxiInterface& interface) {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return;
  for (const ifaddrs* a = all; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
    if (AddressText(a->ifa_addr) != interface.address) continue;
    interface.name = a->ifa_name;
    if (a->ifa_netmask) interface.subnetMask = AddressText(a->ifa_netmask);
  }
  for (const ifaddrs* a = all; a; a = a->ifa_next) {
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET && interface.name == a->ifa_name)
      interface.macAddress = MacText(reinterpret_cast<const sockaddr_ll*>(a->ifa_addr));
  }
  freeifaddrs(all);
  if (!interface.ipv6 && !interface.name.empty()) interface.gateway = Gateway(interface.name);
}

std::string IdentificationXml(const LxiIdentity& id, const LxiInterface& in) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<LXIDevice xmlns=\"" << kNamespace << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      << " xsi:schemaLocation=\"" << kNamespace << ' ' << kNamespace << "/LXIIdentification.xsd\">\n";
  Field(out, "Manufacturer", id.manufacturer);
  Field(out, "Model", id.model);
  Field(out, "SerialNumber", id.serialNumber);
  Field(out, "FirmwareRevision", id.firmwareRevision);
  Field(out, "ManufacturerDescription", kDescription);
  Field(out, "HomepageURL", kHomepage);
  Field(out, "DriverURL", kHomepage);
  Field(out, "UserDescription", id.model + " " + id.serialNumber);
  Field(out, "IdentificationURL", in.identificationUrl);
  out << "  <Interface xsi:type=\"NetworkInformation\" InterfaceType=\"LXI\" IPType=\"" << (in.ipv6 ? "IPv6" : "IPv4")
      << '"';
  if (!in.name.empty()) out << " InterfaceName=\"" << Escaped(in.name) << '"';
  out << ">\n";
  for (const std::string& r : in.resources) Field(out, "InstrumentAddressString", r, "    ");
  Field(out, "Hostname", in.hostname, "    ");
  Field(out, "IPAddress", in.address, "    ");
  Field(out, "SubnetMask", in.subnetMask.empty() ? (in.ipv6 ? "::" : "0.0.0.0") : in.subnetMask, "    ");
  Field(out, "MACAddress", in.macAddress.empty() ? "00-00-00-00-00-00" : in.macAddress, "    ");
  Field(out, "Gateway", in.gateway.empty() ? (in.ipv6 ? "::" : "0.0.0.0") : in.gateway, "    ");
  // The host's network set-up is the host's: the server configures no address.
  Field(out, "DHCPEnabled", "false", "    ");
  Field(out, "AutoIPEnabled", "false", "    ");
  out << "  </Interface>\n";
  Field(out, "LXIVersion", kLxiVersion);
  out << "</LXIDevice>\n";
  return out.str();
}

std::string StatusPage(const LxiIdentity& id, const LxiInterface& in,
                       const std::vector<std::pair<std::string, std::string>>& rows) {
  std::ostringstream out;
  const std::string title = id.manufacturer + " " + id.model;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << Escaped(title)
      << "</title>\n<style>body{font-family:sans-serif;margin:2em}td,th{padding:.2em 1em;text-align:left}"
         "th{font-weight:normal;color:#555}</style>\n</head>\n<body>\n<h1>"
      << Escaped(title) << "</h1>\n<table>\n";
  auto row = [&](const std::string& label, const std::string& value) {
    out << "<tr><th>" << Escaped(label) << "</th><td>" << Escaped(value) << "</td></tr>\n";
  };
  row("Serial number", id.serialNumber);
  row("Firmware and software", id.firmwareRevision);
  row("Host", in.hostname + " (" + in.address + ")");
  for (const std::string& r : in.resources) row("VISA resource", r);
  for (const auto& [label, value] : rows) row(label, value);
  out << "</table>\n<p><a href=\"/lxi/identification\">LXI identification</a>. This page only shows the board; "
         "it changes nothing.</p>\n</body>\n</html>\n";
  return out.str();
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // XML has no way to write the other control characters.
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
    }
  }
  return out;
}

}  // namespace scpi
