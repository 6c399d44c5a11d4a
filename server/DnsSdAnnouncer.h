#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scpi {

struct DnsSdService {
  std::string type;  // "_scpi-raw._tcp"
  uint16_t port = 0;
  std::vector<std::string> txt;  // "key=value" records
};

struct DnsSdOptions {
  std::string name;  // the instance name; " on <host>" is added, and Avahi's alternative on a name clash
  std::vector<DnsSdService> services;
  int interfaceIndex = -1;  // the interface to announce on; -1: every one
  int protocol = -1;        // AF_INET or AF_INET6 addresses only; -1: both
  // One line on what became of the announcements, called on the announcer's own thread.
  std::function<void(const std::string&)> say;
};

// The services announced by DNS-SD through the system's Avahi daemon, on a thread of Avahi's own (it touches
// nothing but Avahi). When the daemon does not run, it says so once and announces nothing, and announces as soon
// as the daemon starts; a daemon that restarts is followed.
class DnsSdAnnouncer {
 public:
  explicit DnsSdAnnouncer(DnsSdOptions options);
  // Withdraws the announcements.
  ~DnsSdAnnouncer();
  DnsSdAnnouncer(const DnsSdAnnouncer&) = delete;
  DnsSdAnnouncer& operator=(const DnsSdAnnouncer&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scpi
