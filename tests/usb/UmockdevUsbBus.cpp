/*
 * Makes emulated devices visible to libusb and answers the usbdevfs requests it sends to them.
 * Plug attaches an ioctl handler to a device node, then adds the sysfs entry and descriptors;
 * Unplug takes these down again. A submitted urb runs through the device's read or write function
 * at once and joins the completed queue, or stays pending when a read has nothing to deliver. The
 * host collects completed urbs by reaping, and a discard moves a pending urb to the completed
 * queue. Both queues belong to the device and are guarded by its mutex.
 */
#include "tests/usb/UmockdevUsbBus.h"

// clang-format off: the ioctl numbers only compile in a case label with this order
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
// clang-format on

#include <umockdev.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

struct UmockdevUsbBus::Testbed {
  UMockdevTestbed* bed = umockdev_testbed_new();
  ~Testbed() { g_object_unref(bed); }
};

struct UmockdevUsbBus::Device {
  EmulatedUsbDevice emulated;
  std::string devnode;
  std::string syspath;
  UMockdevIoctlBase* handler = nullptr;
  std::mutex mutex;                          // the handler runs on umockdev's thread
  std::vector<UMockdevIoctlData*> pending;   // IN urbs without data, until the host discards them
  std::deque<UMockdevIoctlData*> completed;  // urbs the host may reap

  // Each queued urb still holds the reference taken when it was submitted, so urbs that were not
  // reaped are released here.
  ~Device() {
    for (auto* urb : pending) g_object_unref(urb);
    for (auto* urb : completed) g_object_unref(urb);
    if (handler) g_object_unref(handler);
  }
};

namespace {

std::vector<uint8_t> Descriptors(const EmulatedUsbDevice& d) {
  std::vector<uint8_t> out(d.descriptor.begin(), d.descriptor.end());
  // The total covers the configuration, interface and endpoint descriptors but not the 18 device
  // bytes before them. Six endpoints give 9 + 9 + 42 = 60, stored low byte first as 60, 0.
  const int total = 9 + 9 + 7 * static_cast<int>(d.endpoints.size());
  const uint8_t config[9] = {9,    2, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8), 1, 1, 0,
                             0x80, 50};
  const uint8_t interface[9] = {9, 4, 0, 0, static_cast<uint8_t>(d.endpoints.size()), 0xFF, 0, 0, 0};
  out.insert(out.end(), config, config + 9);
  out.insert(out.end(), interface, interface + 9);
  for (uint8_t address : d.endpoints) {
    const uint8_t endpoint[7] = {7, 5, address, 2 /* bulk */, 0x00, 0x02 /* 512 bytes */, 0};
    out.insert(out.end(), endpoint, endpoint + 7);
  }
  return out;
}

// Compares the whole address, direction bit included, so 0x01 and 0x81 are different pipes. With
// endpoints {0x01, 0x81, 0x02}, address 0x02 is pipe 2; an unlisted address gives -1.
int PipeOf(const EmulatedUsbDevice& d, uint8_t endpoint) {
  for (size_t i = 0; i < d.endpoints.size(); ++i)
    if (d.endpoints[i] == endpoint) return static_cast<int>(i);
  return -1;
}

// Moves a submitted urb through the device; returns false when it stays pending.
bool RunUrb(UmockdevUsbBus::Device& dev, UMockdevIoctlData* urbData) {
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
  GError* error = nullptr;
  UMockdevIoctlData* buffer =
      umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), urb->buffer_length, &error);
  if (!buffer) {
    g_clear_error(&error);
    // A urb whose buffer cannot be fetched counts as finished, so the host learns of the error
    // when it reaps the urb.
    urb->status = -EFAULT;
    return true;
  }
  const int pipe = PipeOf(dev.emulated, urb->endpoint);
  urb->actual_length = 0;
  bool done = true;
  if (urb->type != USBDEVFS_URB_TYPE_BULK || pipe < 0) {
    urb->status = -EPIPE;  // control requests and unknown endpoints stall
  } else if (urb->endpoint & 0x80) {
    uint32_t length = static_cast<uint32_t>(urb->buffer_length);
    // A device without a read function behaves like one that does not answer: the urb stays
    // pending. On success length has become the delivered count, for example 3 bytes for a request
    // of 4.
    done = dev.emulated.read && dev.emulated.read(pipe, buffer->data, length);
    if (done) {
      urb->status = 0;
      urb->actual_length = static_cast<int>(length);
    }
  } else {
    const bool ok = dev.emulated.write && dev.emulated.write(pipe, buffer->data, urb->buffer_length);
    urb->status = ok ? 0 : -EPIPE;
    urb->actual_length = ok ? urb->buffer_length : 0;
  }
  // Only the buffer's reference ends here. The urb's own reference stays with the caller, which
  // queues it.
  g_object_unref(buffer);
  return done;
}

// Runs one host request. Each path completes the client exactly once and returns TRUE; a break
// leads to the ENOTTY answer at the end. The lock is held while the device's read or write
// function runs, so those functions must not wait for another ioctl on the same device.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& dev = *static_cast<UmockdevUsbBus::Device*>(user);
  std::lock_guard lock(dev.mutex);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  GError* error = nullptr;
  fprintf(stderr, "ioctl %lx nr %lu len %d\n", umockdev_ioctl_client_get_request(client),
          _IOC_NR(umockdev_ioctl_client_get_request(client)), arg->data_len);
  switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), &error);
      if (!caps) break;
      *reinterpret_cast<uint32_t*>(caps->data) =
          USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      g_object_unref(caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
      // These requests succeed without changing any state: even a reset leaves both queues as they
      // are.
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:                                    // the host detaching a kernel driver
      umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
      return TRUE;
    case USBDEVFS_SUBMITURB: {
      UMockdevIoctlData* urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
      if (!urb) break;
      // The reference from the resolve passes to the queue. The submit itself succeeds even when
      // the transfer failed, because the failure travels in the urb's status.
      if (RunUrb(dev, urb))
        dev.completed.push_back(urb);
      else
        dev.pending.push_back(urb);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      if (dev.completed.empty()) {
        // Neither form of reaping waits here: with nothing completed, the blocking request gets
        // EAGAIN too.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return TRUE;
      }
      // The argument points at the host's urb pointer variable, which receives the reaped urb.
      UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
      // Checked before the pop, so a urb is not lost when the host's pointer cannot be reached.
      if (!slot) break;
      UMockdevIoctlData* urb = dev.completed.front();
      dev.completed.pop_front();
      umockdev_ioctl_data_set_ptr(slot, 0, urb);
      g_object_unref(urb);
      g_object_unref(slot);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
      // Here the argument is itself the urb's address in the host, not a pointer to follow, so it
      // is compared with the address each pending urb came from.
      const gulong address = *reinterpret_cast<const gulong*>(arg->data);
      for (auto it = dev.pending.begin(); it != dev.pending.end(); ++it) {
        if ((*it)->client_addr != address) continue;
        // A discarded urb still has to be reaped, so it moves to the completed queue with a
        // cancelled status. The erase invalidates the iterator, hence the return straight after.
        reinterpret_cast<usbdevfs_urb*>((*it)->data)->status = -ENOENT;
        dev.completed.push_back(*it);
        dev.pending.erase(it);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
      }
      // Reached for an unknown urb and for one that has already completed, which stays in its
      // queue to be reaped.
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return TRUE;
    }
    default:
      break;
  }
  g_clear_error(&error);
  umockdev_ioctl_client_complete(client, -1, ENOTTY);
  return TRUE;
}

}  // namespace

UmockdevUsbBus::UmockdevUsbBus() : testbed_(std::make_unique<Testbed>()) {}

// Unplug erases the map entry, which is what ends the loop. It also needs the testbed, which is
// still alive here.
UmockdevUsbBus::~UmockdevUsbBus() {
  while (!devices_.empty()) Unplug(devices_.begin()->first);
}

bool UmockdevUsbBus::Active() const { return umockdev_in_mock_environment(); }

// The port must be empty, since only Unplug takes a device's testbed entries down. The handler is
// attached first, so a failed attach throws before any sysfs entry exists.
void UmockdevUsbBus::Plug(int port, int address, EmulatedUsbDevice device) {
  auto dev = std::make_unique<Device>();
  dev->emulated = std::move(device);
  char devnode[64];
  std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", address);
  dev->devnode = devnode;
  dev->handler = umockdev_ioctl_base_new();
  // The handler keeps this raw pointer. It stays valid when dev moves into the map, because only
  // the owning pointer moves.
  g_signal_connect(dev->handler, "handle-ioctl", G_CALLBACK(HandleIoctl), dev.get());
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed_->bed, devnode, dev->handler, &error)) {
    std::string what = error ? error->message : "attach failed";
    g_clear_error(&error);
    throw std::runtime_error(what);
  }
  const std::string name = "1-" + std::to_string(port);
  const std::string addressText = std::to_string(address);
  char devnum[8];
  std::snprintf(devnum, sizeof devnum, "%03d", address);
  gchar* syspath = umockdev_testbed_add_device(testbed_->bed, "usb", name.c_str(), nullptr, "busnum", "1", "devnum",
                                               addressText.c_str(), "speed", "480", "bConfigurationValue", "1", nullptr,
                                               "DEVNAME", devnode, "DEVTYPE", "usb_device", "DRIVER", "usb", "BUSNUM",
                                               "001", "DEVNUM", devnum, nullptr);
  dev->syspath = syspath;
  g_free(syspath);
  std::vector<uint8_t> descriptors = Descriptors(dev->emulated);
  umockdev_testbed_set_attribute_binary(testbed_->bed, dev->syspath.c_str(), "descriptors", descriptors.data(),
                                        static_cast<int>(descriptors.size()));
  // The testbed makes no device node; libusb needs one to open.
  gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
  // The leading dot turns "/dev/bus/usb/001/005" into a relative path. Joining the absolute path
  // would discard the testbed root and name the real /dev.
  const std::filesystem::path node = std::filesystem::path(root) / ("." + dev->devnode);
  g_free(root);
  std::filesystem::create_directories(node.parent_path());
  // Opening the temporary stream creates an empty file, and its destruction closes it.
  std::ofstream{node};
  devices_[port] = std::move(dev);
}

void UmockdevUsbBus::Unplug(int port) {
  auto it = devices_.find(port);
  if (it == devices_.end()) return;
  Device& dev = *it->second;
  umockdev_testbed_uevent(testbed_->bed, dev.syspath.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_->bed, dev.syspath.c_str());
  umockdev_testbed_detach_ioctl(testbed_->bed, dev.devnode.c_str(), nullptr);
  // Erased last: the lines above use dev, and the ioctl handler holds a pointer to it until it is
  // detached.
  devices_.erase(it);
}
