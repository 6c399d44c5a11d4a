#include "server/DnsSdAnnouncer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <sys/socket.h>

namespace scpi {

namespace {

// DNS-SD instance names are at most 63 bytes.
constexpr size_t kMaxName = 63;

AvahiProtocol ProtocolOf(int family) {
  if (family == AF_INET) return AVAHI_PROTO_INET;
  if (family == AF_INET6) return AVAHI_PROTO_INET6;
  return AVAHI_PROTO_UNSPEC;
}

// `text` cut to `size` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string text, size_t size) {
  if (text.size() <= size) return text;
  size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

struct DnsSdAnnouncer::Impl {
  DnsSdOptions options;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;
  std::string name;
  bool toldWaiting = false;

  void Connect() {
    int error = 0;
    client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL, OnClient, this, &error);
    if (!client)
      options.say("dns-sd: no connection to the Avahi daemon (" + std::string(avahi_strerror(error)) +
                  "): nothing announced");
  }

  static void OnClient(AvahiClient* c, AvahiClientState state, void* data) {
    auto* self = static_cast<Impl*>(data);
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        self->client = c;
        if (self->name.empty()) {
          const char* host = avahi_client_get_host_name(c);
          self->name = CutUtf8(self->options.name + " on " + (host ? host : "?"), kMaxName);
        }
        self->Publish(c);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)announced: the services follow once it runs again.
        if (self->group) avahi_entry_group_reset(self->group);
        break;
      case AVAHI_CLIENT_CONNECTING:
        if (!self->toldWaiting)
          self->options.say("dns-sd: the Avahi daemon is not running: nothing announced (announced when it starts)");
        self->toldWaiting = true;
        break;
      case AVAHI_CLIENT_FAILURE:
        if (avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED) {
          // The daemon went away: wait for the next one. Freeing the client frees its group.
          avahi_client_free(c);
          self->client = nullptr;
          self->group = nullptr;
          self->Connect();
        } else {
          self->options.say("dns-sd: " + std::string(avahi_strerror(avahi_client_errno(c))) + ": nothing announced");
        }
        break;
    }
  }

  static void OnGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      std::string what;
      for (const DnsSdService& s : self->options.services)
        what += (what.empty() ? "" : ", ") + s.type + " " + std::to_string(s.port);
      self->options.say("dns-sd: announced " + what + " as \"" + self->name + "\"");
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      self->Rename();
      self->Publish(avahi_entry_group_get_client(g));
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
      self->options.say("dns-sd: " + std::string(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g)))));
    }
  }

  void Rename() {
    char* next = avahi_alternative_service_name(name.c_str());
    name = CutUtf8(next, kMaxName);
    avahi_free(next);
  }

  void Publish(AvahiClient* c) {
    if (!group) group = avahi_entry_group_new(c, OnGroup, this);
    if (!group) {
      options.say("dns-sd: " + std::string(avahi_strerror(avahi_client_errno(c))));
      return;
    }
    if (!avahi_entry_group_is_empty(group)) return;
    for (int attempt = 0; attempt < 16; ++attempt) {
      int error = AVAHI_OK;
      for (const DnsSdService& s : options.services) {
        AvahiStringList* txt = nullptr;
        for (const std::string& t : s.txt) txt = avahi_string_list_add(txt, t.c_str());
        error = avahi_entry_group_add_service_strlst(group, options.interfaceIndex, ProtocolOf(options.protocol),
                                                     AvahiPublishFlags(0), name.c_str(), s.type.c_str(), nullptr,
                                                     nullptr, s.port, txt);
        avahi_string_list_free(txt);
        if (error < 0) break;
      }
      if (error == AVAHI_ERR_COLLISION) {
        avahi_entry_group_reset(group);
        Rename();
        continue;
      }
      if (error >= 0) error = avahi_entry_group_commit(group);
      if (error < 0) options.say("dns-sd: " + std::string(avahi_strerror(error)) + ": nothing announced");
      return;
    }
  }
};

DnsSdAnnouncer::DnsSdAnnouncer(DnsSdOptions options) : impl_(new Impl{std::move(options)}) {
  impl_->poll = avahi_threaded_poll_new();
  if (!impl_->poll) {
    impl_->options.say("dns-sd: Avahi's event loop cannot start: nothing announced");
    return;
  }
  impl_->Connect();
  avahi_threaded_poll_start(impl_->poll);
}

DnsSdAnnouncer::~DnsSdAnnouncer() {
  if (!impl_->poll) return;
  avahi_threaded_poll_stop(impl_->poll);
  if (impl_->client) avahi_client_free(impl_->client);
  avahi_threaded_poll_free(impl_->poll);
}

}  // namespace scpi
